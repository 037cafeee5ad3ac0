/*
 * Draws the program's SVG images from resources compiled into the library. ImageIcon renders one
 * at the button icon size. TProgressAnimation repaints the progress image turned by one step per
 * timer tick. Both paths register the resources once before their first use.
 */
#include "qt/Images.h"

#include <QPainter>
#include <QSvgRenderer>

#include "flow/PageDesign.h"

// The images are compiled into this library; a static library's resources are registered by hand.
static void InitImageResources()
{
    // Q_INIT_RESOURCE cannot be used inside a namespace, hence this function outside the anonymous
    // one.
    Q_INIT_RESOURCE(orvane);
}

namespace {

constexpr int IconSize = design::main_window::ImageButtonIconSize;

const char* ImagePath(TImage AImage)
{
    switch (AImage) {
    case imHome:
        return ":/orvane/home.svg";
    case imSettings:
        return ":/orvane/settings.svg";
    case imProgress:
        break;
    }
    // imProgress, and any value not listed, falls to the progress image.
    return ":/orvane/progress.svg";
}

QPixmap Render(TImage AImage, QSize ASize)
{
    // As a function-local static, the registration runs once, on the first render.
    static const bool Registered = (InitImageResources(), true);
    static_cast<void>(Registered);
    QPixmap pixmap(ASize);
    // Cleared to transparent so the image's empty parts show the button beneath.
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(QString::fromLatin1(ImagePath(AImage)));
    QPainter painter(&pixmap);
    renderer.render(&painter);
    return pixmap;
}

} // namespace

QIcon ImageIcon(TImage AImage)
{
    QIcon icon;
    icon.addPixmap(Render(AImage, QSize(IconSize, IconSize)));
    return icon;
}

TProgressAnimation::TProgressAnimation(QWidget* AParent) : QWidget(AParent)
{
    setFixedSize(design::BusyIndicatorSize.Width, design::BusyIndicatorSize.Height);
    FTimer.setInterval(design::BusyIndicatorFrameMs);
    connect(&FTimer, &QTimer::timeout, this, [this] {
        // The step wraps: with 12 frames, step 11 goes back to 0.
        FStep = (FStep + 1) % design::BusyIndicatorFrames;
        update();
    });
}

void TProgressAnimation::Start()
{
    FTimer.start();
}

void TProgressAnimation::Stop()
{
    FTimer.stop();
}

void TProgressAnimation::paintEvent(QPaintEvent*)
{
    static const bool Registered = (InitImageResources(), true);
    static_cast<void>(Registered);
    QSvgRenderer renderer(QString::fromLatin1(ImagePath(imProgress)));
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QSize size = renderer.defaultSize();
    // The painter is moved to the centre and rotated there, and the image is drawn centred on that
    // origin, so it turns about its middle.
    painter.translate(width() / 2.0, height() / 2.0);
    painter.rotate(design::BusyFrameDegrees(FStep));
    renderer.render(&painter, QRectF(-size.width() / 2.0, -size.height() / 2.0, size.width(), size.height()));
}
