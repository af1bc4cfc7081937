#include "album/SessionPages.h"

#include "album/AlbumTexts.h"
#include "album/EscapeMarkup.h"
#include "base/TextUtil.h"

namespace lumarind {

namespace texts = album_texts;


void TrackSessionVisit(TLmCustomHTTPServer& server, TLmPeerThread& thread, TLmHTTPRequestInfo& request,
                       TLmHTTPResponseInfo& response)
{
    if (!request.Session && !server.OpenSession(thread, response, request))
        return;
    TLmHTTPSession& session = *request.Session;
    const auto guard = session.Lock();
    int views = 0;
    if (!ParseInt32(session.Content.valueOf(texts::kNumViews), views))
        views = 0;
    session.Content.setValue(texts::kNumViews, std::to_string(views + 1));
    session.Content.setValue(texts::kUserName, request.AuthUserName);
    session.Content.setValue(texts::kPassword, request.AuthPassword);
}

// Everything a request can put on the page is escaped, so that a crafted
// link cannot run script in the album's origin.
void BuildSessionPage(TLmHTTPRequestInfo& request, TLmHTTPResponseInfo& response)
{
    response.ContentType = texts::kSessionPageType;
    std::string page(texts::kSessionPageHead);
    if (SameText(request.Params.valueOf("action"), "close")) {
        if (const auto session = request.Session) {
            request.Session.reset();
            response.Session.reset();
            if (TLmHTTPCustomSessionList* owner = session->Owner())
                owner->EndSession(session);
        }
        page += texts::kSessionCleared;
    } else if (const auto session = request.Session) {
        const std::string name = request.Params.valueOf("ParamName");
        const auto guard = session->Lock();
        if (!name.empty())
            session->Content.setValue(name, request.Params.valueOf("Param"));
        std::string content;
        for (const std::string& line : session->Content)
            content += line + "\r\n";
        page += "<h1>Session informations</h1>";
        page += "<table border=1>";
        page += "<tr><td>SessionID</td><td>" + EscapeMarkup(session->SessionID) + "</td></tr>";
        page += "<tr><td>Number of page requested during this session</td><td>" +
                EscapeMarkup(session->Content.valueOf(texts::kNumViews)) + "</td></tr>";
        page += "<tr><td>Session data (raw)</td><td><pre>" + EscapeMarkup(content) + "</pre></td></tr>";
        page += "</table>";
        page += texts::kSessionTools;
        page += "<p><a href=\"" + EscapeMarkup(request.Document) + "?action=close\">Close current session</a></p>";
    } else {
        page += texts::kNoSession;
    }
    page += "</body></html>";
    response.ContentText = std::move(page);
}

}  // namespace lumarind
