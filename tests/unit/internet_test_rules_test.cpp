#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_text.h"
#include "testers/internet_test_flow.h"
#include "testers/proxy_list.h"

using namespace kel;
using namespace kel::net;

namespace {

using kelunit::Utf8;

struct ProxyCase {
    uint32_t flags;
    const char16_t* server;  // null: the system gave no text
    bool direct;
    std::u16string host, port;
};

TEST(SystemHttpProxy, EntryRules) {
    const ProxyCase cases[] = {
        {kConnFlagProxy, u"ftp=f:21;http=p.example:3128", false, u"p.example", u"3128"},
        {kConnFlagProxy, u"HTTP=P.example:81;http=second:82", false, u"P.example", u"81"},
        {kConnFlagProxy, u"http://h.example:8080", false, u"h.example", u"8080"},
        {kConnFlagProxy, u"HTTP://h.example", false, u"h.example", u"80"},
        {kConnFlagProxy, u"proxyhost", false, u"proxyhost", u"80"},
        {kConnFlagProxy, u"https=s:443", false, u"", u""},
        {kConnFlagProxy, u"https=s:443;ftp=f:21", false, u"", u""},
        {kConnFlagProxy, u"ftp=f:21;all.example:9;http=late:1", false, u"all.example", u"9"},
        {kConnFlagProxy, u"http=p:3128:9", false, u"p", u"3128:9"},
        {kConnFlagProxy, u"http=p:", false, u"p", u""},
        {kConnFlagProxy, u"http=http://p:7", false, u"p", u"7"},
        // An empty entry is a proxy for all protocols without a host.
        {kConnFlagProxy, u";http=p:1", false, u"", u"80"},
        {kConnFlagProxy, u"https=s:443;", false, u"", u"80"},
        {kConnFlagProxy, u"", false, u"", u"80"},
        {kConnFlagDirect | kConnFlagProxy, u"p:1", true, u"p", u"1"},
        // The text is only read when the flags say a proxy is in use.
        {kConnFlagDirect, u"p:1", true, u"", u""},
        {0, u"p:1", false, u"", u""},
        {kConnFlagProxy, nullptr, false, u"", u""},
        {kConnFlagDirect, nullptr, true, u"", u""},
    };
    for (const ProxyCase& c : cases) {
        SystemHttpProxy proxy;
        proxy.host = u"x";
        std::u16string server = c.server ? c.server : u"";
        ReadSystemHttpProxy(c.flags, c.server ? &server[0] : nullptr, proxy);
        std::string label = c.server ? Utf8(c.server) : "(none)";
        EXPECT_EQ(proxy.direct, c.direct) << label;
        EXPECT_EQ(std::u16string(proxy.host), c.host) << label;
        EXPECT_EQ(std::u16string(proxy.port), c.port) << label;
    }
}

TEST(SystemHttpProxy, LongHostAndPortAreKeptWhole) {
    std::u16string host(300, u'h');
    std::u16string text = u"ftp=f:21;http=" + host + u":" + std::u16string(300, u'1') + u";https=s:1";
    SystemHttpProxy proxy;
    ReadSystemHttpProxy(kConnFlagProxy, &text[0], proxy);
    EXPECT_EQ(std::u16string(proxy.host), host);
    EXPECT_EQ(std::u16string(proxy.port), std::u16string(300, u'1'));
    // Only the download record is cut.
    ProxySettings settings;
    CernProxySettings(proxy, settings);
    EXPECT_EQ(std::u16string(settings.host), std::u16string(259, u'h'));
}

TEST(ProxyPortNumber, DecimalNumberAtTheStart) {
    const struct {
        const char16_t* text;
        int32_t port;
    } cases[] = {
        {u"3128", 3128}, {u"80", 80},         {u"  8080", 8080},   {u"+81", 81},
        {u"-1", -1},     {u"12ab", 12},       {u"abc", 0},         {u"", 0},
        {u" x1", 0},     {u"99999999999", 2147483647},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ProxyPortNumber(c.text), c.port) << Utf8(c.text);
    }
}

// A scripted outside world: download results in order, and everything the
// test did.
class FakeWorld final : public ConnectionTestHost {
public:
    uint32_t Download(const ProxySettings& s) override {
        downloads.push_back(s);
        events.push_back(u"download");
        return next < results.size() ? results[next++] : 0;
    }
    void SetProperty(const char16_t* name, const char16_t* value) override {
        events.push_back(std::u16string(name) + u"=" + value);
    }
    void Log(const char16_t* text) override { events.push_back(u"log " + std::u16string(text)); }

    std::vector<uint32_t> results;
    size_t next = 0;
    std::vector<std::u16string> events;
    std::vector<ProxySettings> downloads;
};

SystemHttpProxy Proxy(bool direct, const char16_t* host, const char16_t* port) {
    SystemHttpProxy proxy;
    proxy.direct = direct;
    proxy.host = host;
    proxy.port = port;
    return proxy;
}

struct FlowCase {
    SystemHttpProxy proxy;
    std::vector<uint32_t> results;
    std::vector<std::u16string> events;
};

TEST(ConnectionTest, DownloadsAndPropertiesInOrder) {
    const FlowCase cases[] = {
        // The proxy works: no direct attempt, the proxy properties before the result.
        {Proxy(true, u"p.example", u"3128"),
         {0},
         {u"download", u"PROXY_TYPE=ProxyCern", u"PROXY_ADDRESS=p.example", u"PROXY_PORT=3128", u"TEST_CONNECTION=1"}},
        // The proxy fails and direct connections are allowed.
        {Proxy(true, u"p.example", u"3128"),
         {12029, 0},
         {u"download", u"log HttpGet p.example:3128 returned 12029", u"download", u"TEST_CONNECTION=1"}},
        {Proxy(true, u"p.example", u"3128"),
         {12029, 13},
         {u"download", u"log HttpGet p.example:3128 returned 12029", u"download", u"log HttpGet returned 13",
          u"TEST_CONNECTION=0"}},
        // The proxy fails and direct connections are not allowed.
        {Proxy(false, u"p.example", u"x"),
         {127},
         {u"download", u"log HttpGet p.example:0 returned 127", u"TEST_CONNECTION=0"}},
        // No proxy.
        {Proxy(true, u"", u""), {0}, {u"download", u"TEST_CONNECTION=1"}},
        {Proxy(true, u"", u""), {2}, {u"download", u"log HttpGet returned 2", u"TEST_CONNECTION=0"}},
        {Proxy(false, u"", u""), {}, {u"TEST_CONNECTION=0"}},
        // A port text that is no number still names the proxy properties as found.
        {Proxy(false, u"p", u" 81x"),
         {0},
         {u"download", u"PROXY_TYPE=ProxyCern", u"PROXY_ADDRESS=p", u"PROXY_PORT= 81x", u"TEST_CONNECTION=1"}},
    };
    for (const FlowCase& c : cases) {
        FakeWorld world;
        world.results = c.results;
        RunConnectionTest(c.proxy, world);
        EXPECT_EQ(world.events, c.events);
    }
}

TEST(ConnectionTest, ProxyThenDirectSettings) {
    FakeWorld world;
    world.results = {5, 0};
    RunConnectionTest(Proxy(true, u"p.example", u"3128"), world);
    ASSERT_EQ(world.downloads.size(), 2u);
    const ProxySettings& viaProxy = world.downloads[0];
    EXPECT_EQ(viaProxy.type, kProxyTypeCern);
    EXPECT_EQ(std::u16string(viaProxy.host), u"p.example");
    EXPECT_EQ(viaProxy.port, 3128);
    EXPECT_EQ(viaProxy.user[0], 0);
    EXPECT_EQ(viaProxy.password[0], 0);
    EXPECT_EQ(viaProxy.ntlm, 0);
    const ProxySettings& direct = world.downloads[1];
    EXPECT_EQ(direct.type, kProxyTypeDirect);
    EXPECT_EQ(direct.host[0], 0);
    EXPECT_EQ(direct.port, 80);
    EXPECT_EQ(direct.user[0], 0);
    EXPECT_EQ(direct.ntlm, 0);
}

}  // namespace
