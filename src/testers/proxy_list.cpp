#include "testers/proxy_list.h"

#include "validation/grammar.h"

namespace kel::net {

namespace {

constexpr std::u16string_view kHttpEntry = u"http=";
constexpr std::u16string_view kHttpScheme = u"http://";

}  // namespace

bool FindHttpProxy(std::u16string_view list, std::u16string_view* host, std::u16string_view* port) {
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(u';', start);
        if (end == std::u16string_view::npos) end = list.size();
        std::u16string_view entry = Part(list, start, end - start);
        start = end + 1;

        std::u16string_view candidate;
        if (StartsWithIgnoreAsciiCase(entry, kHttpEntry)) {
            candidate = Part(entry, kHttpEntry.size(), entry.size() - kHttpEntry.size());
        } else if (entry.find(u'=') != std::u16string_view::npos) {
            continue;  // an entry for another protocol
        } else {
            candidate = entry;  // one proxy for every protocol
        }

        if (StartsWithIgnoreAsciiCase(candidate, kHttpScheme)) candidate.remove_prefix(kHttpScheme.size());
        size_t colon = candidate.find(u':');
        if (colon == std::u16string_view::npos) {
            *host = candidate;
            *port = kDefaultHttpPortText;
        } else {
            *host = Part(candidate, 0, colon);
            *port = Part(candidate, colon + 1, candidate.size() - colon - 1);
        }
        return true;
    }
    return false;
}

void ReadSystemHttpProxy(uint32_t flags, char16_t* server, SystemHttpProxy& proxy) {
    proxy.direct = (flags & kConnFlagDirect) != 0;
    proxy.host = u"";
    proxy.port = u"";
    if (server == nullptr || (flags & kConnFlagProxy) == 0) return;
    std::u16string_view host, port;
    if (!FindHttpProxy(View(server), &host, &port)) return;
    // Each part ends at a ":", a ";" or the text's own end, never inside the
    // other part, so both can be ended in place.
    if (port.data() != kDefaultHttpPortText) server[port.data() + port.size() - server] = 0;
    server[host.data() + host.size() - server] = 0;
    proxy.host = host.data();
    proxy.port = port.data();
}

int32_t ProxyPortNumber(const char16_t* portText) {
    return static_cast<int32_t>(ToLong32(View(portText)));
}

void DirectProxySettings(ProxySettings& settings) {
    settings.type = kProxyTypeDirect;
    settings.host[0] = 0;
    settings.port = kDefaultHttpPort;
    settings.user[0] = 0;
    settings.password[0] = 0;
    settings.ntlm = 0;
}

void CernProxySettings(const SystemHttpProxy& proxy, ProxySettings& settings) {
    DirectProxySettings(settings);
    settings.type = kProxyTypeCern;
    StringCchCopyW(settings.host, kPathChars, proxy.host);
    settings.port = ProxyPortNumber(proxy.port);
}

}  // namespace kel::net
