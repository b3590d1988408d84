#pragma once
#include "CStyleImageRenderer.h"
#include "IStyleResources.h"

#include <QImage>
#include <QString>

// The style table and its images from the program's own resources: a text of type T named N at
// ":/T/N", an image named N at ":/PNG/N". Used on the user-interface thread.
class CStyleResources : public IStyleResources {
public:
    CStyleResources();

    std::optional<std::string> LoadText(const std::string& type, const std::string& name) override;
    std::optional<StyleSize> ImageSize(const std::string& name) override;

    static QString ImagePath(const std::string& name);
    // The named image, or a null image when there is none.
    static QImage LoadImage(const std::string& name);
    // The entry's cells from its image; empty when the entry has none.
    static CStyleImageRenderer Renderer(const CStyleImage& entry);
};
