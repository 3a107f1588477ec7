#pragma once

#include <QStringList>

#include <functional>

// A list of text lines (unsorted, duplicates allowed) that reports every change of its content to one
// handler: once per edit, or once at the end of a batch (assign, or edits between beginUpdate and
// endUpdate). A plain callback rather than a signal, so that an error thrown by the handler reaches the
// code that edited the list without crossing a Qt frame.
class TStringList {
public:
    using ChangeHandler = std::function<void(TStringList*)>;

    explicit TStringList(QStringList lines = {})
        : m_lines(std::move(lines)) {}
    TStringList(const TStringList&) = delete;
    TStringList& operator=(const TStringList&) = delete;

    // Filling the list before the handler is set raises nothing.
    void setOnChange(ChangeHandler handler) { m_onChange = std::move(handler); }

    const QStringList& lines() const { return m_lines; }
    qsizetype count() const { return m_lines.size(); }
    const QString& at(qsizetype index) const { return m_lines.at(index); }

    void append(const QString& line);
    void insert(qsizetype index, const QString& line);
    void replace(qsizetype index, const QString& line);
    void removeAt(qsizetype index);
    void clear();
    // Replaces every line; one notification even when the lines are the same.
    void assign(const QStringList& lines);

    void beginUpdate() { ++m_updateDepth; }
    // Notifies once when the outermost batch ends and something was edited in it.
    void endUpdate();

private:
    void changed();

    QStringList m_lines;
    ChangeHandler m_onChange;
    int m_updateDepth = 0;
    bool m_editedInBatch = false;
};
