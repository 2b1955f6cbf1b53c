// The links to the database that every workload runs over: the embedded file, the server on
// 127.0.0.1, and the server through a relay that delays each direction by 1 ms (a LAN) or 10 ms
// (a branch office); and where each path reaches the database on one of them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "bench/BenchTable.h"
#include "tools/relay/TcpRelay.h"

namespace bench {

enum class Link { Embedded, Server, Lan, Branch };
constexpr Link kLinks[] = {Link::Embedded, Link::Server, Link::Lan, Link::Branch};

// The link's name in --links and in the progress lines.
const char* LinkKey(Link link);

// Where one link's paths reach the database: the file itself, the server's copy, or the
// server's copy through a relay of each path's own, which delays each direction and counts the
// path's requests (round trips).
class LinkTarget {
  public:
    LinkTarget(Link link, std::string file, std::string serverAddress);

    std::string Address(Path path);
    bool Counts() const;
    void Reset(Path path);
    uint64_t Trips(Path path);

  private:
    Link link_;
    std::string file_, server_;
    std::map<Path, std::unique_ptr<relay::TcpRelay>> relays_;
};

}  // namespace bench
