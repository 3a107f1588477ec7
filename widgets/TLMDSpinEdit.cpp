#include "widgets/TLMDSpinEdit.h"

#include <QFocusEvent>
#include <QLineEdit>

#include <optional>

namespace {

// The number typed: an optional sign and ASCII digits. An empty field, or a sign alone, reads as 0;
// anything else, or a number beyond 64 bits, is not a number.
std::optional<qint64> readNumber(QStringView text) {
    if (text.isEmpty() || text == u"-" || text == u"+")
        return 0;
    const qsizetype start = (text.front() == u'-' || text.front() == u'+') ? 1 : 0;
    for (qsizetype index = start; index < text.size(); ++index) {
        if (text.at(index) < u'0' || text.at(index) > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const qint64 number = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

} // namespace

TLMDSpinEdit::TLMDSpinEdit(QWidget* parent)
    : QSpinBox(parent) {
    setWrapping(false);
    lineEdit()->installEventFilter(this);
}

QString TLMDSpinEdit::numberPart(const QString& text) const {
    QStringView number(text);
    if (!prefix().isEmpty() && number.startsWith(prefix()))
        number = number.mid(prefix().size());
    if (!suffix().isEmpty() && number.endsWith(suffix()))
        number.chop(suffix().size());
    return number.trimmed().toString();
}

int TLMDSpinEdit::clamped(qint64 number) const {
    if (number > maximum())
        number = maximum();
    if (number < minimum())
        number = minimum();
    return static_cast<int>(number);
}

QValidator::State TLMDSpinEdit::validate(QString& input, int& /*pos*/) const {
    // Any whole number is acceptable, even outside the range: QSpinBox would refuse the keystroke,
    // but here the user may type it and sees it pulled into the range only when leaving the field.
    // Acceptable text sets value() at once to the number pulled into the range, so the value read
    // while the user types is the one that leaving the field will show.
    return readNumber(numberPart(input)) ? QValidator::Acceptable : QValidator::Invalid;
}

void TLMDSpinEdit::fixup(QString& input) const {
    input = prefix() + textFromValue(clamped(readNumber(numberPart(input)).value_or(0))) + suffix();
}

int TLMDSpinEdit::valueFromText(const QString& text) const {
    return clamped(readNumber(numberPart(text)).value_or(0));
}

QString TLMDSpinEdit::textFromValue(int value) const {
    // Plain digits, never group separators: the form that validate() reads back.
    return QString::number(value);
}

void TLMDSpinEdit::focusInEvent(QFocusEvent* event) {
    // QAbstractSpinBox selects the number when tabbed into; a click should select it as well, but the
    // line edit's own press handling would undo a selection made now, so it is made on the release.
    m_selectOnRelease = event->reason() == Qt::MouseFocusReason;
    QSpinBox::focusInEvent(event);
}

void TLMDSpinEdit::focusOutEvent(QFocusEvent* event) {
    m_selectOnRelease = false;
    QSpinBox::focusOutEvent(event);
}

void TLMDSpinEdit::mouseReleaseEvent(QMouseEvent* event) {
    // The click that gave the focus landed on an arrow, not in the text.
    m_selectOnRelease = false;
    QSpinBox::mouseReleaseEvent(event);
}

bool TLMDSpinEdit::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lineEdit() && event->type() == QEvent::MouseButtonRelease && m_selectOnRelease) {
        m_selectOnRelease = false;
        if (!lineEdit()->hasSelectedText())
            selectAll();
    }
    return QSpinBox::eventFilter(watched, event);
}
