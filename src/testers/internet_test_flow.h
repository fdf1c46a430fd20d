// The internet connection test's decisions: which downloads it makes, in
// which order, and what it reports, over an injected outside world.
#pragma once

#include <cstdint>

#include "testers/connection_test_url.h"
#include "testers/proxy_list.h"

namespace kel::net {

// The one setting of the library: a small file on the maker's download
// server that the connection test fetches (the build option
// KEL_CONNECTION_TEST_URL; its default names no real server).
constexpr char16_t kConnectionTestUrl[] = KEL_CONNECTION_TEST_URL;

// Capacity of the "TEST_CONNECTION" read.
constexpr size_t kTestConnectionChars = 10;

// What the test does to the outside world.
class ConnectionTestHost {
public:
    // Downloads the test URL with these settings; 0 or the error.
    virtual uint32_t Download(const ProxySettings& settings) = 0;
    virtual void SetProperty(const char16_t* name, const char16_t* value) = 0;
    // Adds a ready text to the installation log.
    virtual void Log(const char16_t* text) = 0;

protected:
    ~ConnectionTestHost() = default;
};

// Tries the system's HTTP proxy, then, where allowed, a direct connection;
// writes the proxy properties after a proxy success and "TEST_CONNECTION"
// last.
void RunConnectionTest(const SystemHttpProxy& proxy, ConnectionTestHost& host);

}  // namespace kel::net
