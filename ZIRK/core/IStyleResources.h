#pragma once
#include "CVisualStyle.h"

#include <optional>
#include <string>

// Where the style table and its images come from: the main program's resources, or a test's
// own. Called on the thread that reads the table.
class IStyleResources {
public:
    virtual ~IStyleResources() = default;

    // The text of the resource of this type and name, or nothing when there is none.
    virtual std::optional<std::string> LoadText(const std::string& type, const std::string& name) = 0;
    // The pixel size of the named image, or nothing when there is no such image.
    virtual std::optional<StyleSize> ImageSize(const std::string& name) = 0;
};
