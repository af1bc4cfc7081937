#pragma once

#include <string>
#include <string_view>

// Basic authentication credentials: the Base64 text after "Basic " in an
// "Authorization" header, decoding to "user:password".
namespace lumarind {

// Decodes Base64 with the published alphabet ("A"-"Z", "a"-"z", "0"-"9", "+",
// "/"). The length must be a multiple of 4, else ELmException "Uneven size in
// DecodeToStream.". The first "=" ends the data: the bytes of its group that
// are complete are kept and everything after it is ignored. A character outside
// the alphabet is not rejected: it counts as the digit 0 (like "A"), so the
// groups after it keep their place and decode unchanged.
std::string DecodeBase64(std::string_view text);

struct BasicCredentials {
    std::string userName;
    std::string password;
};

// Decodes the credentials text and cuts it at its first ":"; without a ":" the
// whole text is the user name and the password is empty.
BasicCredentials DecodeBasicCredentials(std::string_view encoded);

}  // namespace lumarind
