#pragma once

#include <turbojpeg.h>

#include <memory>
#include <string>

namespace lumarind {

// Owns one TurboJPEG compressor or decompressor; not shared between threads.
class TurboJpeg {
public:
    enum class Kind { Compressor, Decompressor };

    explicit TurboJpeg(Kind kind);

    tjhandle get() const { return handle_.get(); }
    // The library's text for the last failure of this handle.
    std::string ErrorText() const;
    // True when a call that returned -1 only warned (a truncated file, say):
    // its result is usable.
    bool OnlyWarned() const;

private:
    struct Destroy {
        void operator()(void* handle) const { tjDestroy(handle); }
    };
    std::unique_ptr<void, Destroy> handle_;
};

// A buffer the library allocated (tjAlloc), freed with tjFree.
struct TurboFree {
    void operator()(unsigned char* buffer) const { tjFree(buffer); }
};
using TurboBuffer = std::unique_ptr<unsigned char, TurboFree>;

}  // namespace lumarind
