#pragma once

// How the start-up session makes and stops the Logger without knowing its type:
// main fills it from the linked Logger library, tests hand in a recording one.
// Both calls come from the session's thread (the user-interface thread).
class ILoggerControl {
public:
    virtual ~ILoggerControl() = default;
    // Makes the Logger object, which registers its IMC endpoint at once, so it
    // sees each broadcast before any viewer module that registers later.
    virtual void Create() = 0;
    // Finishes the log being written and joins the Logger's threads; safe twice
    // and without a Create.
    virtual void Stop() = 0;
};
