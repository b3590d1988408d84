#pragma once
#include <cstdint>
#include <string>
#include <vector>

// What the capture and edit controllers ask of their window: the user's choices for the
// exports and the image files (a file, the audio messages to export), the playback dialog's
// note of a capture change, and the structure pane's title and visibility.
// The frame implements it with its dialogs and panes; core tests answer in code.
//
// Threading: called on the user-interface thread only; the dialogs are modal.
class IAudioCaptureFrame {
public:
    // A save dialog: its filter (the framework's "text|pattern|...||" form) and the extension
    // it appends to a bare name; it prompts before overwriting.
    struct FileRequest {
        std::string filter;
        std::string defaultExtension;
        bool operator==(const FileRequest&) const = default;
    };

    // False when the user cancelled; else path is the chosen file.
    virtual bool AskSaveFile(const FileRequest& request, std::string& path) = 0;
    // An open dialog of an existing file; the same answers.
    virtual bool AskOpenFile(const FileRequest& request, std::string& path) = 0;
    // The "Audio" selection dialog: the names offered, those picked (in list order). False
    // for anything but OK.
    virtual bool AskAudioMessages(const std::vector<std::string>& names, std::vector<std::string>& picked) = 0;
    // The capture started, paused, stopped or was cleared (the IMC id 6037 to 6040).
    virtual void OnCaptureState(uint32_t imcId) = 0;
    // The structure pane, shown when hidden, with this title.
    virtual void ShowStructPane(const std::string& title) = 0;
    virtual bool IsStructPaneVisible() const = 0;

protected:
    ~IAudioCaptureFrame() = default;
};
