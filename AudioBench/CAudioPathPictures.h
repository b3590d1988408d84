#pragma once
#include <QPixmap>
#include <QRect>

#include <vector>

// The audio path pane's pictures, drawn here rather than loaded: the diagram of the uplink
// (TX) and downlink (RX) chains (resource 14052), the module button faces (active 14056 and
// 14058 hover, bypassed 14054 and 14053 hover), the codec (14111, 14110 hover), the AMR
// encoder (14105, 14104 hover) and the three end pictures (14102 microphone, 14103 speaker,
// 14112 network). Each picture has a fixed pixel size; the layout puts every control of the
// dialog at its 96-dots-per-inch place over the diagram.
//
// User-interface thread (QPixmap).
class CAudioPathPictures {
public:
    static constexpr int kBackground = 14052;
    static constexpr int kMicrophone = 14102, kSpeaker = 14103, kNetwork = 14112;
    static constexpr int kCodecNormal = 14111, kCodecHover = 14110;
    static constexpr int kAmrNormal = 14105, kAmrHover = 14104;

    // Where each control sits in the dialog (button ids 13004 .. 13025, log points 13017 .. 13023).
    struct Place {
        int id;
        QRect rect;
    };
    static const std::vector<Place>& Layout();
    static QRect PlaceOf(int id);

    // The picture of a resource id; a null pixmap for an unknown id.
    static QPixmap Picture(int resourceId);
};
