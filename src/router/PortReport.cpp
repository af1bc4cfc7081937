/*
 * Turns a port report into what a person sees: the outside URL, the words after the album's
 * address on the status line, and a log line. Each is a switch on the outcome that fills a
 * template from router_texts with Format. The log line reuses the status phrase for the no-router
 * and refused cases.
 */
#include "router/PortReport.h"

#include "base/TextUtil.h"
#include "router/RouterTexts.h"

namespace lumarind {

namespace texts = router_texts;

std::string OutsideAddress(const PortReport& report, std::string_view scheme)
{
    // Only an open port has an address worth showing; other outcomes leave these fields empty.
    if (report.outcome != PortOutcome::Open)
        return {};
    return std::string(scheme) + report.externalAddress + ":" + std::to_string(report.externalPort) + "/";
}

std::string StatusPhrase(const PortReport& report, std::string_view scheme)
{
    switch (report.outcome) {
    case PortOutcome::Asking: return Format(texts::kAsking, {report.port});
    case PortOutcome::Open: return Format(texts::kFromOutside, {OutsideAddress(report, scheme)});
    case PortOutcome::NoRouter: return std::string(texts::kNoRouterAnswered);
    case PortOutcome::Refused: return Format(texts::kRouterRefused, {report.reason});
    case PortOutcome::SharedAddress: return std::string(texts::kSharedAddress);
    // Closing says nothing on the status line; the log reports it instead.
    case PortOutcome::Closed:
    case PortOutcome::NotClosed: break;
    }
    // Reached only for a value outside the enumeration.
    return {};
}

std::string LogLine(const PortReport& report, std::string_view scheme)
{
    switch (report.outcome) {
    case PortOutcome::Asking: return Format(texts::kAskingLine, {report.port});
    case PortOutcome::Open:
        // A lease of 0 is reported as open until the album stops.
        return Format(report.permanent ? texts::kOpenForGoodLine : texts::kOpenLine,
                      {report.port, report.protocol, OutsideAddress(report, scheme)});
    case PortOutcome::NoRouter:
    // Both outcomes wrap the status phrase, so the refusal reason appears in the log as well.
    case PortOutcome::Refused: return Format(texts::kOnlyHereLine, {StatusPhrase(report, scheme)});
    case PortOutcome::SharedAddress: return Format(texts::kSharedAddressLine, {texts::kSharedAddress});
    case PortOutcome::Closed: return Format(texts::kClosedLine, {report.port});
    case PortOutcome::NotClosed: return Format(texts::kNotClosedLine, {report.port, report.reason});
    }
    return {};
}

}  // namespace lumarind
