// lfsutil: lists the root folder of a file-system image or extracts one of its files
// (README.md). Exit 0 on success, 2 on bad arguments, 1 on any other failure; every failure
// is one line on standard error, and nothing is written to standard output then.
#include "CLfsImage.h"
#include "CLfsOptions.h"
#include "COutputFile.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kFailed = 1;
constexpr int kBadArguments = 2;

int Fail(const std::string& message, int code = kFailed)
{
    std::fprintf(stderr, "lfsutil: %s\n", message.c_str());
    return code;
}

std::string Line(char kind, uint32_t size, const std::string& name)
{
    char head[16];
    std::snprintf(head, sizeof head, "%c %10u ", kind, size);
    return head + name + "\n";
}

// The whole listing is made first, so a failure never leaves half of it behind.
int List(const CLfsImage& image)
{
    std::string text = Line('d', 0, ".") + Line('d', 0, "..");
    for (const CLfsImage::Entry* entry : image.RootEntries())
        text += Line(entry->kind == CLfsImage::EKind::Folder ? 'd' : 'f', entry->size, entry->name);
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
        return Fail("the listing cannot be written to standard output");
    return 0;
}

int Extract(const CLfsImage& image, const std::string& name, const std::string& outputPath)
{
    const CLfsImage::Entry* entry = image.FindInRoot(name);
    if (!entry)
        return Fail(image.Path() + ": no file \"" + name + "\" in the root folder");
    if (entry->kind != CLfsImage::EKind::File)
        return Fail(image.Path() + ": \"" + name + "\" is a folder, not a file");
    std::string error;
    COutputFile output;
    if (!output.Create(outputPath, error))
        return Fail(error);
    const auto write = [&](const char* data, size_t length) { return output.Write(data, length, error); };
    if (!image.ReadData(*entry, write, error) || !output.Commit(error))
        return Fail(error);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    CLfsOptions options;
    std::string error;
    if (!options.Parse(std::vector<std::string>(argv + 1, argv + argc), error))
        return Fail(error + "\n" + CLfsOptions::Usage(), kBadArguments);
    if (options.Mode() == CLfsOptions::EMode::Help) {
        std::fputs(CLfsOptions::Usage(), stdout);
        return 0;
    }
    CLfsImage image;
    if (!image.Open(options.Image(), error))
        return Fail(error);
    if (options.Mode() == CLfsOptions::EMode::List)
        return List(image);
    return Extract(image, options.Name(), options.Output());
}
