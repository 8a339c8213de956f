/*
 * Answers HTTP requests for help pages, one request per connection, each connection handled by
 * serve() on its own thread once start() has bound the port. serve() reads the request head under
 * a size and time limit, records its first line, and turns away any method but GET and HEAD with
 * 501. page() picks the body by path: two built-in pages, index.html for the help entry page, or a
 * file below the root. Its content type comes from the file name's ending.
 */
#include "standin/web-server/web_server.h"

#include <cstring>

namespace standin {

namespace {

// The content type by the file name's ending.
const char* contentType(const std::string& path) {
    // The first ending that matches wins, and the match is case-sensitive: "a.HTML" gets
    // application/octet-stream.
    static const std::pair<const char*, const char*> types[] = {
        {".html", "text/html"}, {".htm", "text/html"},  {".png", "image/png"},
        {".gif", "image/gif"},  {".txt", "text/plain"}, {".css", "text/css"},
    };
    for (const auto& t : types) {
        const std::size_t n = std::strlen(t.first);
        // The size check keeps compare's start inside the string; for "/p.png" (6 chars) and
        // ".png" (4) it compares from 2 and matches.
        if (path.size() >= n && path.compare(path.size() - n, n, t.first) == 0) return t.second;
    }
    return "application/octet-stream";
}

// Content-Length is the body's size even when the body is left out, so a HEAD reply carries the
// length a GET would get.
std::string reply(const char* status, const char* type, const std::string& body, bool withBody) {
    std::string head = std::string("HTTP/1.0 ") + status + "\r\nContent-Type: " + type +
                       "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    return withBody ? head + body : head;
}

}  // namespace

const char* const WebServer::kDistributorHomePage =
    "<html><head><title>Tarvelon</title></head><body>\n"
    "<h1>Tarvelon</h1>\n"
    "<p>The home of Tarvelon Orvex Chess, the beam board game for two to four players.</p>\n"
    "<p><a href=\"/vurnorvex.html\">Orvex Chess Help</a> - <a href=\"/quillmark/\">Quillmark</a></p>\n"
    "<p><small>This page is served on this machine by the stand-in web host.</small></p>\n"
    "</body></html>\n";

const char* const WebServer::kDeveloperHomePage =
    "<html><head><title>Quillmark</title></head><body>\n"
    "<h1>Quillmark</h1>\n"
    "<p>The makers of Orvex Chess.</p>\n"
    "<p><a href=\"/vurnorvex.html\">Orvex Chess Help</a> - <a href=\"/\">Tarvelon</a></p>\n"
    "<p><small>This page is served on this machine by the stand-in web host.</small></p>\n"
    "</body></html>\n";

WebServer::WebServer(WebServerOptions options) : options_(std::move(options)) {}

WebServer::~WebServer() { stop(); }

bool WebServer::start() {
    // Nothing is served until the port is bound; with port 0 the port picked is read through
    // port().
    if (!connections_.listen(options_.bindAddress, options_.port)) return false;
    connections_.start([this](int fd) { serve(fd); });
    return true;
}

void WebServer::stop() { connections_.stop(); }

std::vector<std::string> WebServer::requests() const { return requests_.all(); }

bool WebServer::page(const std::string& requestPath, std::string* type, std::string* body) const {
    // Query and fragment are cut off: "/a.html?x=1#y" becomes "/a.html"; with neither, npos keeps
    // the whole path.
    std::string path = requestPath.substr(0, requestPath.find_first_of("?#"));
    *type = "text/html";
    // The built-in pages keep this type; a file's type replaces it below.
    if (path == "/") {
        *body = kDistributorHomePage;
        return true;
    }
    if (path == "/quillmark/" || path == "/quillmark") {
        *body = kDeveloperHomePage;
        return true;
    }
    // The help entry page maps to the root's index.html; any other path goes through pathBelow.
    const std::string file = path == "/vurnorvex.html" ? options_.root + "/index.html" : pathBelow(options_.root, path);
    *type = contentType(file);
    // A false answer here becomes the 404 reply in serve().
    return readFileBelow(options_.root, file, body);
}

void WebServer::serve(int fd) {
    // The head is read up to 8192 bytes within requestHeadUs.
    const std::string head = readRequestHead(fd, 8192, options_.requestHeadUs);
    std::string method, path;
    requestLine(head, &method, &path);
    // Only the request line is kept; a head without a line end is kept whole.
    requests_.add(head.substr(0, head.find_first_of("\r\n")));
    // Any method other than GET and HEAD gets 501, whatever requestLine made of the head.
    if (method != "GET" && method != "HEAD") {
        sendText(fd, reply("501 Not Implemented", "text/html", "<html><body>Not implemented</body></html>\n", true));
        return;
    }
    std::string type, body;
    // HEAD gets the same status and headers as GET but no body.
    if (page(path, &type, &body))
        sendText(fd, reply("200 OK", type.c_str(), body, method == "GET"));
    else
        sendText(fd, reply("404 Not Found", "text/html", "<html><body>Not found</body></html>\n", method == "GET"));
}

}  // namespace standin
