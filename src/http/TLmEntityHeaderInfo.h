#pragma once

#include <cstdint>
#include <string>

#include "http/HttpConstants.h"
#include "http/TLmHeaderList.h"

namespace lumarind {

// Header fields common to requests and responses, with the raw header lines.
// Date-times are days since 30 Dec 1899 (fraction = time of day), 0 = none.
class TLmEntityHeaderInfo {
public:
    TLmEntityHeaderInfo() = default;
    virtual ~TLmEntityHeaderInfo() = default;
    TLmEntityHeaderInfo(const TLmEntityHeaderInfo&) = delete;
    TLmEntityHeaderInfo& operator=(const TLmEntityHeaderInfo&) = delete;

    // Fills the fields from HeaderLines: each from the first line of its name,
    // continuation lines joined; a header that is absent empties its field.
    virtual void ParseHeaderLines();

    // Body length in bytes, -1 when unknown (64 bits, so that files of 2 GiB
    // and more are announced with their true length); assigning also sets
    // HasContentLength.
    std::int64_t ContentLength() const { return contentLength_; }
    void SetContentLength(std::int64_t value);
    bool HasContentLength() const { return hasContentLength_; }

    std::string CacheControl;
    TLmHeaderList HeaderLines;
    std::string Connection;
    std::string ContentEncoding;
    std::string ContentLanguage;
    std::uint32_t ContentRangeEnd = 0;
    std::uint32_t ContentRangeStart = 0;
    std::string ContentType;
    std::string ContentVersion;
    TLmHeaderList CustomHeaders;
    double Date = 0;
    double Expires = 0;
    double LastModified = 0;
    std::string Pragma;

private:
    std::int64_t contentLength_ = kUnknownContentLength;
    bool hasContentLength_ = false;
};

}  // namespace lumarind
