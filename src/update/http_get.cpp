#include "update/http_get.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "core/domains.h"
#include "core/text.h"

#ifndef CURL_WRITEFUNC_ERROR
#define CURL_WRITEFUNC_ERROR 0xFFFFFFFF
#endif

namespace vo {
namespace {

constexpr long kMaxRedirects = 5;
// TLS hands the body over one record, at most 16 KiB, at a time. A file behind the sink costs the
// kernel far less per byte in large writes; 256 KiB still stays in the processor's cache between
// the copy in and the copy out (1 MiB measured slower).
constexpr size_t kSinkPiece = 256 * 1024;

void global_init_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
    CURL* curl = nullptr;
    const HttpGet* request = nullptr;
    HttpReply reply;
    uint64_t received = 0;
    bool too_large = false;
    bool not_ok = false;
    bool sink_failed = false;
    bool cancelled = false;
    bool head_told = false;  // on_head heard of the reply whose body arrives
    bool head_refused = false;
    HttpHead head;           // of the latest reply
    std::string gathered;    // body not yet handed to the sink
};

// Each header line of each reply, redirects included: a status line starts a new head.
size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::string_view line(data, size * count);
    if (line.rfind("HTTP/", 0) == 0) {
        t->head.headers.clear();
        return line.size();
    }
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) return line.size();
    auto trim = [](std::string_view v) {
        while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
        while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\r' || v.back() == '\n'))
            v.remove_suffix(1);
        return std::string(v);
    };
    t->head.headers.emplace_back(ascii_lower(trim(line.substr(0, colon))), trim(line.substr(colon + 1)));
    return line.size();
}

// Tells on_head of the reply once, before any of its body goes on.
bool tell_head(Transfer* t) {
    if (t->head_told || !t->request->on_head) return true;
    t->head_told = true;
    curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &t->head.status);
    if (t->request->on_head(t->head)) return true;
    t->head_refused = true;
    return false;
}

bool link_failure(CURLcode rc) {
    switch (rc) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
        case CURLE_OPERATION_TIMEDOUT:
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
            return true;
        default:
            return false;
    }
}

bool hand_on_gathered(Transfer* t) {
    if (t->gathered.empty()) return true;
    bool kept = t->request->sink(t->gathered);
    t->gathered.clear();
    return kept;
}

bool keep(Transfer* t, std::string_view piece) {
    if (t->gathered.size() + piece.size() > kSinkPiece && !hand_on_gathered(t)) return false;
    if (piece.size() >= kSinkPiece) return t->request->sink(piece);
    if (t->gathered.capacity() < kSinkPiece) t->gathered.reserve(kSinkPiece);
    t->gathered.append(piece);
    return true;
}

size_t on_data(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    long status = 0;
    curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299) {
        // Nothing of an error page is wanted: stop here and report the status.
        t->not_ok = true;
        return CURL_WRITEFUNC_ERROR;
    }
    if (t->received + n > t->request->max_body) {
        t->too_large = true;
        return CURL_WRITEFUNC_ERROR;
    }
    if (!tell_head(t)) return CURL_WRITEFUNC_ERROR;
    curl_off_t announced = -1;
    curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    t->received += n;
    if (t->request->sink) {
        if (!keep(t, std::string_view(data, n))) {
            t->sink_failed = true;
            return CURL_WRITEFUNC_ERROR;
        }
    } else {
        // Room for the whole announced body at once: growing by doubling copies it several
        // times over and touches twice its size in fresh pages.
        if (t->reply.body.empty() && announced > 0 && static_cast<uint64_t>(announced) <= t->request->max_body)
            t->reply.body.reserve(static_cast<size_t>(announced));
        t->reply.body.append(data, n);
    }
    if (t->request->on_chunk) {
        std::optional<uint64_t> length;
        if (announced >= 0) length = static_cast<uint64_t>(announced);
        t->request->on_chunk(n, length);
    }
    return n;
}

// Called by the client while bytes arrive and, while none do, still about once a second.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    if (!t->request->cancel || !t->request->cancel->load()) return 0;
    t->cancelled = true;
    return 1;
}

std::optional<std::string> host_of(const std::string& url) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), curl_url_cleanup);
    if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return std::nullopt;
    char* scheme = nullptr;
    char* host = nullptr;
    std::optional<std::string> result;
    if (curl_url_get(u.get(), CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(u.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK && std::string_view(scheme) == "https")
        result = host;
    curl_free(scheme);
    curl_free(host);
    return result;
}

}  // namespace

bool host_under_domain(std::string_view host, std::string_view domain) {
    // An address may spell its host in any case and end it with the root's dot; the domain's
    // own rule is then the one every other check uses.
    if (!host.empty() && host.back() == '.') host.remove_suffix(1);
    if (domain.empty()) return false;
    return host_on_domain(ascii_lower(host), domain);
}

std::optional<std::string> HttpHead::header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (key == name) return value;
    return std::nullopt;
}

Result<HttpReply> http_get(const HttpGet& request, const TlsTrust& trust, HttpFailure* failure) {
    HttpFailure ignored;
    HttpFailure& why = failure ? *failure : ignored;
    why = HttpFailure::Final;
    auto host = host_of(request.url);
    if (!host) return err("not an https address: " + request.url);
    global_init_once();
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) return err("the HTTP client did not start");
    Transfer t;
    t.curl = curl.get();
    t.request = &request;
    std::string accept = "Accept: " + request.accept;
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(curl_slist_append(nullptr, accept.c_str()),
                                                                         curl_slist_free_all);
    for (const auto& h : request.headers) {
        curl_slist* more = curl_slist_append(headers.get(), h.c_str());
        if (!more) return err("the HTTP client did not start");
        headers.release();
        headers.reset(more);
    }
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(request.limit.count()));
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);  // called from worker threads
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_body));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_data);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
    if (request.stall_limit.count() > 0) {
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.stall_limit.count()));
    }
    if (request.cancel) {
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    }
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_blob dev_cert{};
    if (trust.dev_build && !trust.dev_cert_pem.empty() && host_under_domain(*host, trust.domain)) {
        // The development certificate stands in for the system's authorities, and only for the
        // product's own hosts: a development build trusts nothing new anywhere else.
        dev_cert.data = const_cast<char*>(trust.dev_cert_pem.data());
        dev_cert.len = trust.dev_cert_pem.size();
        dev_cert.flags = CURL_BLOB_COPY;
        curl_easy_setopt(c, CURLOPT_CAINFO_BLOB, &dev_cert);
        curl_easy_setopt(c, CURLOPT_CAINFO, nullptr);
        curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
    }
    CURLcode rc = curl_easy_perform(c);
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &t.reply.status);
    if (t.not_ok) {
        why = HttpFailure::None;
        t.reply.body.clear();
        return std::move(t.reply);
    }
    // What arrived before a broken link is as good as the rest: a caller resumes after it.
    if (request.sink && !t.too_large && !t.sink_failed && !t.head_refused && !hand_on_gathered(&t)) t.sink_failed = true;
    if (rc == CURLE_OK && t.reply.status >= 200 && t.reply.status <= 299 && !tell_head(&t))
        return err("refused the reply");
    if (t.too_large || rc == CURLE_FILESIZE_EXCEEDED) return err("the reply is larger than allowed");
    if (t.cancelled) return err("cancelled");
    if (t.head_refused) return err("refused the reply");
    if (t.sink_failed) return err("cannot keep the reply");
    if (link_failure(rc)) why = HttpFailure::Link;
    if (rc == CURLE_OPERATION_TIMEDOUT) return err("no reply within the time limit");
    if (rc != CURLE_OK) return err(std::string("request failed: ") + curl_easy_strerror(rc));
    why = HttpFailure::None;
    if (t.reply.status < 200 || t.reply.status > 299) t.reply.body.clear();
    // Moved, not copied: a body kept in memory may be the whole package, and a copy would fault
    // in and fill as many fresh pages again.
    return std::move(t.reply);
}

}  // namespace vo
