// Loads a picture as the desktop would and prints its size ("48x48"). With a second picture,
// also compares them pixel by pixel: exit 1 when a colour channel differs by more than a few
// steps anywhere (the installed PNG must be the rendering of the installed SVG).
//
//   image_check PICTURE [REFERENCE]
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kMaxChannelDifference = 8;

QImage load(const char* path) {
    QImageReader reader(QString::fromLocal8Bit(path));
    QImage image = reader.read();
    if (image.isNull()) {
        std::fprintf(stderr, "%s: %s\n", path, qPrintable(reader.errorString()));
        std::exit(1);
    }
    return image.convertToFormat(QImage::Format_ARGB32);
}

int largestDifference(const QImage& a, const QImage& b) {
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            for (const int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q),
                                qAlpha(p) - qAlpha(q)})
                largest = std::max(largest, std::abs(d));
        }
    }
    return largest;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: image_check PICTURE [REFERENCE]\n");
        return 2;
    }
    const QImage picture = load(argv[1]);
    std::printf("%dx%d\n", picture.width(), picture.height());
    if (argc == 2)
        return 0;
    const QImage reference = load(argv[2]);
    if (reference.size() != picture.size()) {
        std::fprintf(stderr, "%s is %dx%d, %s is %dx%d\n", argv[1], picture.width(),
                     picture.height(), argv[2], reference.width(), reference.height());
        return 1;
    }
    const int difference = largestDifference(picture, reference);
    if (difference > kMaxChannelDifference) {
        std::fprintf(stderr, "%s and %s differ by up to %d in a colour channel\n", argv[1], argv[2],
                     difference);
        return 1;
    }
    return 0;
}
