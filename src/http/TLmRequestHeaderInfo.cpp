#include "http/TLmRequestHeaderInfo.h"

namespace lumarind {

void TLmRequestHeaderInfo::ParseHeaderLines()
{
    TLmEntityHeaderInfo::ParseHeaderLines();
    Accept = HeaderLines.ValueOf(kHeaderAccept);
    AcceptCharSet = HeaderLines.ValueOf(kHeaderAcceptCharSet);
    AcceptEncoding = HeaderLines.ValueOf(kHeaderAcceptEncoding);
    AcceptLanguage = HeaderLines.ValueOf(kHeaderAcceptLanguage);
    Host = HeaderLines.ValueOf(kHeaderHost);
    From = HeaderLines.ValueOf(kHeaderFrom);
    Referer = HeaderLines.ValueOf(kHeaderReferer);
    UserAgent = HeaderLines.ValueOf(kHeaderUserAgent);
}

}  // namespace lumarind
