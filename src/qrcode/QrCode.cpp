#include "qrcode/QrCode.h"

#include <qrencode.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "base/ELmException.h"
#include "base/TextUtil.h"

namespace lumarind {

namespace {

constexpr std::string_view kEmptyText = "A QR code needs a text to hold.";
constexpr std::string_view kTooLong = "The text is too long for a QR code: %d bytes, at most %d.";
constexpr std::string_view kCannotEncode = "Cannot make a QR code. %s";

struct FreeQrCode {
    void operator()(QRcode* code) const { QRcode_free(code); }
};

}  // namespace

QrCode::QrCode(std::string_view text)
{
    if (text.empty())
        throw ELmException(std::string(kEmptyText));
    // Said before the library is asked, which would refuse it with ERANGE
    // only after trying every version.
    if (text.size() > static_cast<std::size_t>(kMaxBytes))
        throw ELmException(Format(kTooLong, {static_cast<std::int64_t>(text.size()), kMaxBytes}));
    errno = 0;
    const std::unique_ptr<QRcode, FreeQrCode> code(
        QRcode_encodeData(static_cast<int>(text.size()), reinterpret_cast<const unsigned char*>(text.data()),
                          0, QR_ECLEVEL_M));
    if (!code) {
        if (errno == ERANGE)
            throw ELmException(Format(kTooLong, {static_cast<std::int64_t>(text.size()), kMaxBytes}));
        throw ELmException(Format(kCannotEncode, {std::strerror(errno)}));
    }
    version_ = code->version;
    size_ = code->width;
    modules_.resize(static_cast<std::size_t>(size_) * static_cast<std::size_t>(size_));
    // The library's lowest bit of each byte is the module's colour; the
    // others say which part of the code the module belongs to.
    for (std::size_t i = 0; i < modules_.size(); ++i)
        modules_[i] = (code->data[i] & 1) != 0;
}

}  // namespace lumarind
