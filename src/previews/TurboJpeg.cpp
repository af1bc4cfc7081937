/*
 * Wraps one TurboJPEG handle, made at construction, with the text of its last error and whether
 * that error was only a warning.
 */
#include "previews/TurboJpeg.h"

#include <new>

namespace lumarind {

TurboJpeg::TurboJpeg(Kind kind)
    : handle_(kind == Kind::Compressor ? tjInitCompress() : tjInitDecompress())
{
    if (!handle_)
        throw std::bad_alloc();
}

std::string TurboJpeg::ErrorText() const
{
    const char* text = tjGetErrorStr2(handle_.get());
    return text != nullptr ? text : "unknown error";
}

bool TurboJpeg::OnlyWarned() const
{
    return tjGetErrorCode(handle_.get()) == TJERR_WARNING;
}

}  // namespace lumarind
