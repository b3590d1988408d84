/*
 * Reads the theme's texts and images from Qt resources and turns image entries into renderers. The
 * constructor registers the resources and the static loaders don't, so an object has to be created
 * before they are used.
 */
#include "CStyleResources.h"

#include <QFile>
#include <QImageReader>

// The resources live in a static library: the linker keeps them only when something calls in.
static void InitThemeResources()
{
    // The macro must be expanded outside any namespace, so it sits in a file-level function.
    Q_INIT_RESOURCE(theme);
}

CStyleResources::CStyleResources()
{
    InitThemeResources();
}

std::optional<std::string> CStyleResources::LoadText(const std::string& type, const std::string& name)
{
    QFile file(QStringLiteral(":/%1/%2").arg(QString::fromStdString(type), QString::fromStdString(name)));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll().toStdString();
}

std::optional<StyleSize> CStyleResources::ImageSize(const std::string& name)
{
    // Asks the reader for the size alone, without loading the image.
    QImageReader reader(ImagePath(name), "png");
    const QSize size = reader.size();
    if (!size.isValid())
        return std::nullopt;
    return StyleSize{size.width(), size.height()};
}

QImage CStyleResources::LoadImage(const std::string& name)
{
    return QImage(ImagePath(name), "png");
}

CStyleImageRenderer CStyleResources::Renderer(const CStyleImage& entry)
{
    return CStyleImageRenderer(entry, entry.Empty() ? QImage() : LoadImage(entry.name));
}

QString CStyleResources::ImagePath(const std::string& name)
{
    return QStringLiteral(":/PNG/") + QString::fromStdString(name);
}
