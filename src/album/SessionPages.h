#pragma once

#include "http/TLmCustomHTTPServer.h"

namespace lumarind {

// Counts the requests of each session and keeps the credentials it used.
void TrackSessionVisit(TLmCustomHTTPServer& server, TLmPeerThread& thread, TLmHTTPRequestInfo& request,
                       TLmHTTPResponseInfo& response);

// The page under every path that begins with "/session": the session's
// facts, a form that adds a value to it and a link that closes it.
void BuildSessionPage(TLmHTTPRequestInfo& request, TLmHTTPResponseInfo& response);

}  // namespace lumarind
