/*
 * Runs one command line in stages, each of which ends the run on failure: parse the options, open
 * and check the image, then list or extract. One error string travels through the stages, and Fail
 * turns it into the message and the exit code. Only the listing and the help text go to out.
 */
#include "CLfsTool.h"

#include "CLfsImage.h"
#include "CLfsOptions.h"
#include "COutputFile.h"

#include <cstdio>

namespace {

std::string Line(char kind, uint32_t size, const std::string& name)
{
    // The longest head is 13 characters (kind, blank, ten digits for 4294967295, blank), so 16 has
    // room for the NUL.
    char head[16];
    std::snprintf(head, sizeof head, "%c %10u ", kind, size);
    return head + name + "\n";
}

} // namespace

int CLfsTool::Fail(const std::string& message, std::string& err, int code)
{
    err += "lfsutil: " + message + "\n";
    return code;
}

int CLfsTool::Run(const std::vector<std::string>& args, std::string& out, std::string& err)
{
    CLfsOptions options;
    std::string error;
    if (!options.Parse(args, error))
        return Fail(error + "\n" + CLfsOptions::Usage(), err, kBadArguments);
    if (options.Mode() == CLfsOptions::EMode::Help) {
        out += CLfsOptions::Usage();
        return 0;
    }
    CLfsImage image;
    if (!image.Open(options.Image(), error))
        return Fail(error, err);
    if (options.Mode() == CLfsOptions::EMode::List)
        return List(image, out);
    return Extract(image, options.Name(), options.Output(), err);
}

int CLfsTool::List(const CLfsImage& image, std::string& out)
{
    out += Line('d', 0, ".") + Line('d', 0, "..");
    for (const CLfsImage::Entry* entry : image.RootEntries())
        out += Line(entry->kind == CLfsImage::EKind::Folder ? 'd' : 'f', entry->size, entry->name);
    return 0;
}

int CLfsTool::Extract(const CLfsImage& image, const std::string& name, const std::string& outputPath,
                      std::string& err)
{
    const CLfsImage::Entry* entry = image.FindInRoot(name);
    if (!entry)
        return Fail(image.Path() + ": no file \"" + name + "\" in the root folder", err);
    if (entry->kind != CLfsImage::EKind::File)
        return Fail(image.Path() + ": \"" + name + "\" is a folder, not a file", err);
    std::string error;
    // Made only once the entry is known to be a file, so a wrong name creates nothing. A return
    // without a successful Commit leaves the removal to the destructor.
    COutputFile output;
    if (!output.Create(outputPath, error))
        return Fail(error, err);
    const auto write = [&](const char* data, size_t length) { return output.Write(data, length, error); };
    if (!image.ReadData(*entry, write, error) || !output.Commit(error))
        return Fail(error, err);
    return 0;
}
