// soravahoro-service: the reference reading service of SoravaHoro.

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <thread>

#include "http/Options.h"
#include "http/Server.h"
#include "store/Store.h"

namespace {

// Drops the group's and others' rights from a file or folder of ours, if it exists.
void ownerOnly(const std::string& path, mode_t keep) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || st.st_uid != ::geteuid() || S_ISLNK(st.st_mode)) return;
  if ((st.st_mode & 077) != 0 && ::chmod(path.c_str(), st.st_mode & keep) != 0) {
    std::cerr << "soravahoro-service: cannot make " << path << " owner-only\n";
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  auto options = service::parseOptions(std::vector<std::string>(argv + 1, argv + argc), error);
  if (!options) {
    std::cerr << "soravahoro-service: " << error << "\n" << service::usageText();
    return 2;
  }
  if (options->help) {
    std::cout << service::usageText();
    return 0;
  }

  // Signals go to one waiting thread, which stops the server; io threads never see them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  // Each connection is a descriptor, and idle clients may hold many: allow as many as we may, and
  // keep the connections under it, with room for the store's files or sockets and each io thread's
  // own few descriptors, so that accept rarely meets the limit.
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0) {
    if (files.rlim_cur < files.rlim_max) {
      files.rlim_cur = files.rlim_max;
      if (setrlimit(RLIMIT_NOFILE, &files) != 0) getrlimit(RLIMIT_NOFILE, &files);
    }
    const std::size_t reserve = 64 + 4 * static_cast<std::size_t>(options->server.threads);
    if (files.rlim_cur != RLIM_INFINITY) {
      const std::size_t limit = static_cast<std::size_t>(files.rlim_cur);
      const std::size_t room = limit > reserve + 16 ? limit - reserve : 16;
      if (options->server.maxConnections > room) {
        options->server.maxConnections = room;
        std::cerr << "soravahoro-service: at most " << room << " connections (the descriptor limit is "
                  << limit << ")\n";
      }
    }
  }

  std::string path = options->databasePath.empty() ? service::defaultDatabasePath() : options->databasePath;
  if (path.empty()) {
    std::cerr << "soravahoro-service: no HOME or XDG_DATA_HOME; pass --db PATH\n";
    return 1;
  }
  try {
    if (!service::isPostgresAddress(path)) {
      // The store says who registered from which device: what we create is the owner's alone (SQLite
      // gives its -wal and -shm files the database's own mode), and so is a store left readable by
      // others before.
      ::umask(077);
      const std::filesystem::path parent = std::filesystem::path(path).parent_path();
      if (!parent.empty()) std::filesystem::create_directories(parent);
      if (options->databasePath.empty()) ownerOnly(parent.string(), 0700);
      for (const char* suffix : {"", "-wal", "-shm", "-journal"}) ownerOnly(path + suffix, 0600);
    }
    service::StoreOptions storeOptions;
    // Statements in flight are no longer bound to io threads: a few connections even for one or two.
    storeOptions.connections = std::max(4, options->server.threads);
    const auto store = service::openStore(path, storeOptions);
    service::SystemClock clock;
    service::ReadingServer server(options->server, *store, clock);
    const int port = server.bind();
    const std::string& address = options->server.bindAddress;
    const bool ipv6 = address.find(':') != std::string::npos;
    const bool tls = !options->server.certificateFile.empty();
    std::cout << "listening on " << (tls ? "https" : "http") << "://"
              << (ipv6 ? "[" + address + "]" : address) << ":" << port << std::endl;

    std::thread waiter([&] {
      int received = 0;
      sigwait(&signals, &received);
      if (received != SIGUSR1) server.stop();
    });
    server.run();
    pthread_kill(waiter.native_handle(), SIGUSR1);
    waiter.join();
    std::cerr << "stopped\n";
  } catch (const std::exception& e) {
    std::cerr << "soravahoro-service: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
