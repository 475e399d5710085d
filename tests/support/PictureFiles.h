#pragma once

// Picture files for the background-image tests: a photograph too large for
// the image decoders to read whole, and files that look like pictures but
// cannot be read as one.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QString>

#include <sys/stat.h>

namespace mosaro::test {

// 8000 x 5000 = 40 megapixels: four bytes a pixel go past the decoders'
// allocation limit when decoded whole.
inline constexpr QSize largePictureSize{8000, 5000};
inline const QColor largePictureLeft{0, 200, 0};
inline const QColor largePictureRest{0, 0, 230};

// Writes the large picture in the given format (JPEG or PNG): its left
// quarter green, the rest blue. False when it could not be written.
inline bool writeLargePicture(const QString& path, const char* format) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage picture(largePictureSize, QImage::Format_RGB32);
    picture.fill(largePictureRest);
    QPainter(&picture).fillRect(0, 0, largePictureSize.width() / 4, largePictureSize.height(),
                                largePictureLeft);
    return picture.save(path, format, 90);
}

// True when the file cannot be decoded whole: what made a large picture
// fail before it was decoded reduced.
inline bool refusedWhole(const QString& path) {
    QImageReader reader(path);
    return reader.read().isNull();
}

inline QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline QByteArray encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A small picture with some detail, so that its data runs long enough to cut.
inline QImage detailedPicture(int width = 300, int height = 200) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
        }
    }
    return image;
}

inline quint32 pngCrc(const QByteArray& bytes) {
    quint32 crc = 0xffffffffu;
    for (const char c : bytes) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k) {
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// A PNG whose header claims width x height pixels (a sound header, its
// checksum right) over the data of a small picture.
inline QByteArray pngClaiming(quint32 width, quint32 height) {
    QByteArray bytes = encoded(detailedPicture(), "PNG");
    auto put = [&bytes](int at, quint32 value) {
        for (int i = 0; i < 4; ++i) {
            bytes[at + i] = char(quint8(value >> (24 - 8 * i)));
        }
    };
    // Signature (8), IHDR length (4), "IHDR" at 12, width at 16, height at 20,
    // 5 more bytes, its checksum at 29 over the type and the data.
    put(16, width);
    put(20, height);
    put(29, pngCrc(bytes.mid(12, 17)));
    return bytes;
}

// A JPEG of the picture marked to be shown turned a quarter clockwise
// (orientation 6), as cameras store portrait photographs.
inline QByteArray jpegTurnedClockwise(const QImage& stored) {
    QByteArray bytes = encoded(stored, "JPEG");
    const QByteArray exif = QByteArray::fromHex("ffe10022"                 // APP1, 34 bytes
                                                "457869660000"             // "Exif\0\0"
                                                "49492a0008000000"         // little-endian TIFF
                                                "0100"                     // one entry
                                                "120103000100000006000000" // orientation 6
                                                "00000000");               // no next directory
    bytes.insert(2, exif);                                                 // after the start-of-image marker
    return bytes;
}

// A named pipe: opening it for reading waits for a writer that never comes.
inline bool makeFifo(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

} // namespace mosaro::test
