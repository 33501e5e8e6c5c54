/*
 * Answers HTTP requests on the loopback address from a table of routes, each with a body and a way
 * to behave. serve() fills the table from the test's thread while the server's threads look paths
 * up in it, so one mutex guards the routes and the counters. A request is counted first, then
 * answered from a copy of its route; large or broken bodies are produced by callbacks that run
 * after the handler has returned. Shutdown raises a flag that waiting handlers and running
 * callbacks watch, then joins the server.
 */
#include "CrlServer.h"

#include "LoopbackListener.h"

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace notar2::test {
namespace {

constexpr char kHost[] = "127.0.0.1";
constexpr char kCrlType[] = "application/pkix-crl";
constexpr char kFillerType[] = "application/octet-stream";
constexpr char kNotFoundPage[] =
    "<html><head><title>404 Not Found</title></head>"
    "<body><h1>Not Found</h1></body></html>\n";
constexpr std::size_t kFillerChunk = 64 * 1024;

// Makes "/a.crl" and "a.crl" the same key for routes and counters. Only one slash is removed, so
// "//a.crl" becomes "/a.crl".
std::string withoutLeadingSlash(const std::string& path) {
    return !path.empty() && path.front() == '/' ? path.substr(1) : path;
}

const std::string& filler() {
    static const std::string chunk(kFillerChunk, 'x');
    return chunk;
}

struct Route {
    // Shared, so that a copied route or a content callback keeps the bytes alive after serve() has
    // replaced the entry in the table.
    std::shared_ptr<const std::vector<unsigned char>> body;
    CrlServer::Behaviour behaviour = CrlServer::Behaviour::Normal;
    std::chrono::milliseconds delay{0};
    std::size_t oversizeBytes = 0;
};

// Owns one TCP descriptor, so that closedPortUrl closes it on its throwing paths as well.
class Socket {
  public:
    Socket() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        if (fd_ < 0) {
            throw std::system_error(errno, std::generic_category(), "socket");
        }
    }
    ~Socket() { ::close(fd_); }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return fd_; }

  private:
    int fd_;
};

}  // namespace

class CrlServer::Impl {
  public:
    Impl() {
        // One request per connection, so no idle keep-alive connection holds a worker
        // when the server stops; the short timeouts bound a silent or stalled client.
        server_.set_keep_alive_max_count(1);
        server_.set_read_timeout(2);
        server_.set_write_timeout(2);
        // This runs before routing, so requests that match no route are counted too; Unhandled
        // lets normal routing continue.
        server_.set_pre_routing_handler(
            [this](const httplib::Request& request, httplib::Response&) {
                count(withoutLeadingSlash(request.path));
                return httplib::Server::HandlerResponse::Unhandled;
            });
        server_.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
            answer(withoutLeadingSlash(request.path), request.remote_port, response);
        });

        // Creating the listener starts the serving thread, so the handlers have to be in place by
        // now.
        listener_ = std::make_unique<LoopbackListener>(server_);
        port_ = listener_->port();
    }

    ~Impl() {
        {
            // The flag is atomic, yet it is set under the mutex: a Slow handler that has just
            // tested it and is about to sleep would otherwise miss the notification.
            const std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        // Stops and joins the server here, while the mutex, the condition variable and the maps
        // still exist. They are declared after listener_, so they would be destroyed before it if
        // this were left to the members' own destruction.
        listener_.reset();
    }

    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    int port() const { return port_; }

    void serve(const std::string& path, Route route) {
        const std::lock_guard<std::mutex> lock(mutex_);
        routes_[withoutLeadingSlash(path)] = std::move(route);
    }

    int requestCount(const std::string& path) const {
        const std::lock_guard<std::mutex> lock(mutex_);
        const auto found = counts_.find(withoutLeadingSlash(path));
        return found != counts_.end() ? found->second : 0;
    }

    int totalRequests() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return total_;
    }

  private:
    void count(const std::string& path) {
        const std::lock_guard<std::mutex> lock(mutex_);
        ++counts_[path];
        ++total_;
    }

    void answer(const std::string& path, int remotePort, httplib::Response& response) {
        std::unique_lock<std::mutex> lock(mutex_);
        const auto found = routes_.find(path);
        if (found == routes_.end()) {
            notFound(response);
            return;
        }
        // A copy, because wait_for releases the lock and serve() may replace the entry meanwhile.
        const Route route = found->second;
        switch (route.behaviour) {
            case Behaviour::Slow:
                // True means the server is stopping, so the client gets a 503 at once. False means
                // the delay ran out, and the normal answer follows.
                if (wake_.wait_for(lock, route.delay, [this] { return stopping_.load(); })) {
                    response.status = 503;
                    return;
                }
                [[fallthrough]];
            case Behaviour::Normal:
                response.set_content(reinterpret_cast<const char*>(route.body->data()),
                                     route.body->size(), kCrlType);
                return;
            case Behaviour::NotFound:
                notFound(response);
                return;
            case Behaviour::ServerError:
                response.status = 500;
                response.set_content("<html><body>Internal Server Error</body></html>",
                                     "text/html");
                return;
            case Behaviour::Oversized:
                // The callback gets the number of bytes still owed and may send fewer. For 150000
                // bytes it sends 65536, 65536 and then 18928.
                response.set_content_provider(
                    route.oversizeBytes, kFillerType,
                    [this](std::size_t, std::size_t length, httplib::DataSink& sink) {
                        return sendFiller(length, sink);
                    });
                return;
            case Behaviour::OversizedChunked:
                response.set_chunked_content_provider(
                    kFillerType, [this, total = route.oversizeBytes](std::size_t offset,
                                                                     httplib::DataSink& sink) {
                        // `offset` is what has been sent so far. With a total of 100000 the calls
                        // see 0, 65536 and 100000, and the last one ends the body through done().
                        if (offset >= total) {
                            sink.done();
                            return true;
                        }
                        return sendFiller(total - offset, sink);
                    });
                return;
            case Behaviour::Endless:
                response.set_chunked_content_provider(kFillerType,
                                                      [this](std::size_t, httplib::DataSink& sink) {
                                                          // Always asks for a full chunk and never calls
                                                          // done(), so the stream ends only when a write fails
                                                          // or the server stops.
                                                          return sendFiller(64 * 1024, sink);
                                                      });
                return;
            case Behaviour::RedirectLoop:
                response.set_redirect("/" + path, 302);
                return;
            case Behaviour::Reset:
                // The full size is announced although only half is sent, so the client knows that
                // the body was cut short. The callback holds its own reference to the body because
                // it runs after this method has returned and released the lock.
                response.set_content_provider(
                    route.body->size(), kCrlType,
                    [this, body = route.body, peerPort = remotePort](std::size_t, std::size_t,
                                                                     httplib::DataSink& sink) {
                        return sendHalfAndReset(peerPort, *body, sink);
                    });
                return;
        }
        // Every case above returns, so only a value outside the enumerators gets here.
        notFound(response);
    }

    // The server's socket for the connection from `peerPort`, or -1.  The HTTP library does
    // not hand its sockets to a handler, so it is found among the process's descriptors by its
    // two ports.
    int connectionFrom(int peerPort) const {
        // Descriptors that are closed or no sockets fail getsockname, and the listening socket
        // fails getpeername. A client socket in the same process has the two ports the other way
        // round, so it is not taken for the server's end. Descriptors from 4096 upwards are not
        // looked at.
        for (int fd = 0; fd < 4096; ++fd) {
            sockaddr_in local{};
            sockaddr_in peer{};
            socklen_t localLength = sizeof local;
            socklen_t peerLength = sizeof peer;
            if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) == 0 &&
                ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) == 0 &&
                local.sin_family == AF_INET && ntohs(local.sin_port) == port_ &&
                ntohs(peer.sin_port) == peerPort) {
                return fd;
            }
        }
        return -1;
    }

    // Sends the first half of `body`, waits until the peer has it, then resets the connection:
    // the peer reads the half and then ECONNRESET.  Disconnecting leaves the descriptor to the
    // library, which closes it.
    bool sendHalfAndReset(int peerPort, const std::vector<unsigned char>& body,
                          httplib::DataSink& sink) const {
        const int fd = connectionFrom(peerPort);
        if (fd < 0) {
            return false;
        }
        // Without this, the kernel could hold back a small last segment while earlier data is
        // unacknowledged.
        const int noDelay = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
        // Integer division: a body of 5 bytes sends 2, and a body of 1 byte sends none.
        sink.write(reinterpret_cast<const char*>(body.data()), body.size() / 2);
        int unacknowledged = 0;
        // SIOCOUTQ reports the bytes the peer has not acknowledged. A reset drops whatever is
        // still queued, so this polls up to 1000 times, about a second, and gives up early when
        // the server stops.
        for (int wait = 0; wait < 1000 && ::ioctl(fd, SIOCOUTQ, &unacknowledged) == 0 &&
                           unacknowledged > 0 && !stopping_;
             ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Linger switched on with a time of zero makes the connection end with an RST instead of
        // an orderly FIN.
        const linger abort{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        // On Linux, connecting to an AF_UNSPEC address dissolves the connection but keeps the
        // descriptor open.
        sockaddr none{};
        none.sa_family = AF_UNSPEC;
        ::connect(fd, &none, sizeof none);
        // False tells the library that the body cannot be continued, so it does not ask for the
        // second half.
        return false;
    }

    static void notFound(httplib::Response& response) {
        response.status = 404;
        response.set_content(kNotFoundPage, "text/html");
    }

    // Streams at most one chunk of the remaining filler; the server calls again for more.
    bool sendFiller(std::size_t remaining, httplib::DataSink& sink) const {
        // Checked before every chunk, so that a client that keeps reading an endless body cannot
        // hold up the destructor's join.
        if (stopping_) {
            return false;
        }
        return sink.write(filler().data(), std::min(remaining, filler().size()));
    }

    httplib::Server server_;
    std::unique_ptr<LoopbackListener> listener_;  // started once the routes are set
    int port_ = 0;

    // Guards routes_, counts_ and total_, and serves the wait in Slow. It is mutable because the
    // const counters lock it.
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    // Atomic because the content callbacks read it without holding the mutex.
    std::atomic<bool> stopping_{false};
    std::map<std::string, Route> routes_;
    std::map<std::string, int> counts_;
    int total_ = 0;
};

CrlServer::CrlServer() : impl_(std::make_unique<Impl>()) {}

CrlServer::~CrlServer() = default;

int CrlServer::port() const { return impl_->port(); }

std::string CrlServer::url(const std::string& path) const {
    return "http://" + std::string(kHost) + ":" + std::to_string(port()) + "/" +
           withoutLeadingSlash(path);
}

void CrlServer::serve(const std::string& path, std::vector<unsigned char> body, Behaviour behaviour,
                      std::chrono::milliseconds delay, std::size_t oversizeBytes) {
    Route route;
    route.body = std::make_shared<const std::vector<unsigned char>>(std::move(body));
    route.behaviour = behaviour;
    route.delay = delay;
    route.oversizeBytes = oversizeBytes;
    impl_->serve(path, std::move(route));
}

int CrlServer::requestCount(const std::string& path) const { return impl_->requestCount(path); }

int CrlServer::totalRequests() const { return impl_->totalRequests(); }

std::string CrlServer::closedPortUrl(const std::string& path) {
    int port = 0;
    {
        // The socket is bound but never listens, so connections to its port are refused. It closes
        // at the end of this block, before the URL is built.
        const Socket socket;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the kernel pick a free port; getsockname below reads back which one.
        address.sin_port = 0;
        if (::bind(socket.fd(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            throw std::system_error(errno, std::generic_category(), "bind");
        }
        socklen_t length = sizeof address;
        if (::getsockname(socket.fd(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::system_error(errno, std::generic_category(), "getsockname");
        }
        port = ntohs(address.sin_port);
    }
    return "http://" + std::string(kHost) + ":" + std::to_string(port) + "/" +
           withoutLeadingSlash(path);
}

}  // namespace notar2::test
