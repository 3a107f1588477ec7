/*
 * Records every box in `boxes`, in the order shown, and emits `shown()` right after each one is
 * appended. While holding, `show()` blocks in a nested QEventLoop that is listed in `m_loops`
 * until `closeTop()` or `closeAll()` quits it, so a box opened meanwhile nests inside the one
 * before. `messages()` and `errors()` split the record by each box's error flag.
 */
#include "RecordingPresenter.h"

#include <QEventLoop>
#include <QTest>

void RecordingPresenter::showMessage(const QString& text) {
    show({text, false, {}});
}

MessagePresenter::ReplyChoice RecordingPresenter::showReply(const QString& text, const QString& disconnectCaption) {
    // A box that is left this way is recorded and signalled but never held, so no nested loop is
    // entered and the caller gets Disconnect at once.
    if (m_leaveWhenOffered && !disconnectCaption.isEmpty()) {
        boxes.append({text, false, disconnectCaption});
        Q_EMIT shown();
        return ReplyChoice::Disconnect;
    }
    show({text, false, disconnectCaption});
    return ReplyChoice::Ok;
}

void RecordingPresenter::showError(const QString& message) {
    show({errorBoxText(message), true, {}});
}

void RecordingPresenter::show(Box box) {
    boxes.append(std::move(box));
    Q_EMIT shown();
    if (!m_holding)
        return;
    QEventLoop loop;
    m_loops.append(&loop);
    // Taken after this loop is listed, so it counts the new box: a box shown while one other is
    // held makes it 2.
    m_mostOpen = std::max(m_mostOpen, openBoxes());
    loop.exec();
    // Removed by pointer: `closeAll()` quits every loop at once, and an outer `exec()` only
    // returns after the inner ones have unwound.
    m_loops.removeOne(&loop);
}

QStringList RecordingPresenter::messages() const {
    QStringList texts;
    for (const Box& box : boxes)
        if (!box.error)
            texts.append(box.text);
    return texts;
}

QStringList RecordingPresenter::errors() const {
    QStringList texts;
    for (const Box& box : boxes)
        if (box.error)
            texts.append(box.text);
    return texts;
}

void RecordingPresenter::closeTop() {
    if (!m_loops.isEmpty())
        m_loops.constLast()->quit();
}

void RecordingPresenter::closeAll() {
    m_holding = false;
    for (QEventLoop* loop : std::as_const(m_loops))
        loop->quit();
}

bool RecordingPresenter::waitForBoxes(qsizetype count, int timeoutMs) {
    // `qWaitFor` processes events while it waits, so boxes shown from queued work still arrive;
    // false when the count is not reached in time.
    return QTest::qWaitFor([&] { return boxes.size() >= count; }, timeoutMs);
}
