#include "PelorinsKit/notes/Adler32.h"

#include <QByteArray>
#include <QList>
#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <zlib.h>

// The checksum is zlib's for every length around its blocks and the stretches it sums before
// reducing, from any alignment, for bytes that make the sums largest and for any bytes.
TEST(Adler32, IsZlibsChecksumForAnyBytesAndLength)
{
    QRandomGenerator random(39);
    QByteArray noise(200000, Qt::Uninitialized);
    for (char& byte : noise)
        byte = char(random.bounded(256));
    const QByteArray full(200000, char(0xFF));
    QList<int> lengths;
    for (int length = 0; length <= 70; ++length)
        lengths << length;
    for (int stretch : {5552, 2 * 5552, 100 * 5552})
        for (int off = -17; off <= 17; ++off)
            lengths << stretch + off;
    lengths << 199990;
    for (const auto& [name, bytes] : {std::pair {"random", noise}, std::pair {"all ones", full}}) {
        for (int length : std::as_const(lengths)) {
            for (int offset : {0, 1, 7}) {
                const QByteArrayView data = QByteArrayView(bytes).sliced(offset, std::min(length, 199990));
                EXPECT_EQ(adler32Of(data), quint32(adler32_z(1, reinterpret_cast<const Bytef*>(data.data()), data.size())))
                    << name << ", " << data.size() << " bytes from " << offset;
            }
        }
    }
    EXPECT_EQ(adler32Of(QByteArrayView()), 1u);
}
