#pragma once

#include <string>

#include "http/HttpConstants.h"
#include "http/TLmEntityHeaderInfo.h"
#include "http/TLmHeaderList.h"

namespace lumarind {

// Header fields that only responses carry. Of them only Location and Server
// are ever written; the challenge line comes from the response's Realm.
class TLmResponseHeaderInfo : public TLmEntityHeaderInfo {
public:
    TLmResponseHeaderInfo() { ContentType = kDefaultContentType; }

    std::string Location;
    std::string Server;
    std::string ProxyConnection;
    TLmHeaderList ProxyAuthenticate;
    TLmHeaderList WWWAuthenticate;
};

}  // namespace lumarind
