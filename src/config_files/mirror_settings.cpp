#include "config_files/mirror_settings.h"

#include "files/path_text.h"
#include "text/text.h"

namespace kel {

size_t PlanMirrorWrites(char16_t* const* fields, MirrorWrite* writes) {
    size_t n = 0;
    auto put = [&](const char16_t* key, const char16_t* value) { writes[n++] = {key, value}; };
    if (EqualsIgnoreAsciiCase(View(fields[kMirrorProxyType]), u"ProxyCern")) {
        put(u"http_proxy_type", u"2");
        put(u"http_proxy_address", fields[kMirrorProxyAddress]);
        put(u"http_proxy_port", fields[kMirrorProxyPort]);
        const std::u16string_view auth = View(fields[kMirrorProxyAuth]);
        if (!EqualsIgnoreAsciiCase(auth, u"No")) {
            put(u"http_proxy_username", fields[kMirrorProxyUser]);
            // Written as it comes: the package passes the encoded form.
            put(u"http_proxy_password", fields[kMirrorProxyPassword]);
            put(u"http_proxy_ntlm", EqualsIgnoreAsciiCase(auth, u"NTLM") ? u"1" : u"0");
        }
    } else {
        put(u"http_proxy_type", u"0");
    }
    RemoveTrailingSeparator(fields[kMirrorRoot]);
    RemoveTrailingSeparator(fields[kMirrorLogs]);
    RemoveTrailingSeparator(fields[kMirrorDistrib]);
    put(u"mirror_root", fields[kMirrorRoot]);
    put(u"mirror_logs", fields[kMirrorLogs]);
    put(u"distrib_root", fields[kMirrorDistrib]);
    return n;
}

}  // namespace kel
