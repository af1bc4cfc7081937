#include "album/AlbumJson.h"

#include <charconv>

#include "base/JsonText.h"
#include "base/TextUtil.h"

namespace lumarind {

namespace {

constexpr double kDefaultInterval = 3;

std::string intervalOf(const std::string& typed)
{
    const std::string_view text = Trim(typed);
    double seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (error != std::errc() || end != text.data() + text.size() || !(seconds > 0) || seconds > 1e6)
        seconds = kDefaultInterval;
    char buffer[32];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, seconds);
    return std::string(buffer, written.ptr);
}

void appendNumber(std::string& out, const std::optional<int>& value)
{
    out += value ? std::to_string(*value) : "null";
}

void appendText(std::string& out, const std::optional<std::string>& value)
{
    if (value)
        AppendJsonString(out, *value);
    else
        out += "null";
}

}  // namespace

std::string AlbumJson(const AlbumSettings& settings, const std::vector<AlbumJsonPicture>& pictures)
{
    std::string out = "{\"title\":";
    AppendJsonString(out, settings.title);
    out += ",\"interval\":" + intervalOf(settings.interval);
    out += ",\"fade\":";
    out += settings.fade == 1 ? "true" : "false";
    out += ",\"random\":";
    out += settings.shuffle == 1 ? "true" : "false";
    out += ",\"pictures\":[";
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const AlbumJsonPicture& picture = pictures[i];
        out += i == 0 ? "\n{\"url\":" : ",\n{\"url\":";
        AppendJsonString(out, picture.url);
        out += ",\"name\":";
        AppendJsonString(out, picture.name);
        out += ",\"width\":";
        appendNumber(out, picture.width);
        out += ",\"height\":";
        appendNumber(out, picture.height);
        out += ",\"taken\":";
        appendText(out, picture.taken);
        out += ",\"bytes\":" + std::to_string(picture.bytes);
        out += ",\"preview\":";
        appendText(out, picture.preview);
        out += ",\"thumb\":";
        appendText(out, picture.thumb);
        out += '}';
    }
    out += "]}\n";
    return out;
}

}  // namespace lumarind
