#pragma once

#include <QByteArrayView>
#include <QtGlobal>

// The Adler-32 checksum that ends a zlib stream, the same as zlib's adler32(1, data, size), taken
// sixteen bytes at a time where the processor can: zlib takes it a byte at a time, which cost
// more than inflating long notes.
quint32 adler32Of(QByteArrayView data);
