// The proxy record a download is made with, and how the system's proxy
// text and port text turn into it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime/windows_values.h"
#include "text/text.h"

namespace kel::net {

// Proxy types the download module knows; the installer's properties call
// type 2 "ProxyCern".
constexpr int32_t kProxyTypeDirect = 0;
constexpr int32_t kProxyTypeCern = 2;
// The port a direct connection is described with, and the port text of a
// proxy entry that names none.
constexpr int32_t kDefaultHttpPort = 80;
constexpr char16_t kDefaultHttpPortText[] = u"80";

// What DownloadUrlToFile is given, in this order.
struct ProxySettings {
    int32_t type;
    char16_t host[kPathChars];
    int32_t port;
    char16_t user[kPathChars];
    char16_t password[kPathChars];  // plain or in the encoded-password form
    uint8_t ntlm;
};

// The system's HTTP proxy as the connection test sees it: host and port
// text are both empty when no usable HTTP proxy is configured. They point
// into the system's proxy-server text (or at constants) and are kept whole:
// only the download record cuts the host.
struct SystemHttpProxy {
    bool direct = false;
    const char16_t* host = u"";
    const char16_t* port = u"";
};

// Finds the HTTP proxy in a list of ";"-separated entries: the first entry
// that begins with "http=" or has no "=" at all; a leading "http://" is
// dropped and the rest split at its first ":". False when no entry fits.
bool FindHttpProxy(std::u16string_view list, std::u16string_view* host, std::u16string_view* port);

// Fills proxy from the connection flags and the proxy-server text (null
// when the system returned none). The host and port are ended in place
// inside server, which must outlive proxy.
void ReadSystemHttpProxy(uint32_t flags, char16_t* server, SystemHttpProxy& proxy);

// The port number of a port text: the decimal number it starts with
// (leading blanks and a sign allowed), 0 when no digit leads.
int32_t ProxyPortNumber(const char16_t* portText);

// A direct connection: type 0, no host, port 80, no login.
void DirectProxySettings(ProxySettings& settings);
// The system's HTTP proxy without a login.
void CernProxySettings(const SystemHttpProxy& proxy, ProxySettings& settings);

}  // namespace kel::net
