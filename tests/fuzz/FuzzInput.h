#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>

// Takes values off the front of a fuzzer's input; once it is used up, every value is zero or empty.
class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size)
        : m_data(data)
        , m_size(size) {}

    uint8_t byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    uint32_t number(uint32_t limit) {
        const uint32_t value = uint32_t(byte()) << 8 | byte();
        return limit == 0 ? 0 : value % limit;
    }
    // Up to maxLength bytes; the length comes first.
    QByteArray bytes(size_t maxLength) {
        const size_t length = number(uint32_t(maxLength + 1));
        return take(length);
    }
    QByteArray rest() { return take(m_size - m_pos); }
    bool empty() const { return m_pos >= m_size; }

private:
    QByteArray take(size_t length) {
        if (length > m_size - m_pos)
            length = m_size - m_pos;
        QByteArray out(reinterpret_cast<const char*>(m_data + m_pos), qsizetype(length));
        m_pos += length;
        return out;
    }

    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};
