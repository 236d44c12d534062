/*
 * Turns a small XML property list into a map of strings and back. Reading takes the bytes in under
 * the cap first, parses them from memory, then walks the dictionary's child elements as key and
 * value pairs. Writing builds a libxml2 tree from the map and saves it beside the target before
 * the rename. Both entry points call initialiseOnce before they use the library, and both leave
 * the tree to a Document that frees it on every return.
 */
#include "PropertyList.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include <cstdio>
#include <cstring>
#include <memory>

namespace standin::ipc {
namespace {

struct DocumentFree {
  void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};
using Document = std::unique_ptr<xmlDoc, DocumentFree>;

bool named(const xmlNode* node, const char* name) {
  return node != nullptr && node->type == XML_ELEMENT_NODE &&
         std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

// Passes over text and comments between elements. The search starts at the node itself, so a
// caller that wants the following element passes node->next; null gives null.
const xmlNode* nextElement(const xmlNode* node) {
  while (node != nullptr && node->type != XML_ELEMENT_NODE) {
    node = node->next;
  }
  return node;
}

// xmlNodeGetContent allocates its result, so the text is copied out and the buffer freed here.
std::string textOf(const xmlNode* node) {
  xmlChar* content = xmlNodeGetContent(node);
  std::string text = content == nullptr ? std::string() : reinterpret_cast<const char*>(content);
  xmlFree(content);
  return text;
}

void initialiseOnce() {
  static const bool initialised = [] {
    xmlInitParser();
    return true;
  }();
  (void)initialised;
}

// The whole file, when it is a regular file of no more than the cap (read
// through one descriptor, so a file that grows meanwhile is still capped).
std::optional<std::string> readCapped(const std::string& path) {
  // O_NONBLOCK keeps the open of a FIFO without a writer from waiting forever, before fstat can
  // refuse it.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    return std::nullopt;
  }
  std::string text;
  struct stat status {};
  bool sound = fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
               static_cast<uint64_t>(status.st_size) <= kMaxPropertyListBytes;
  while (sound) {
    char chunk[16384];
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      // Zero is the end of the file and keeps the text; an error discards what was read so far.
      sound = got == 0;
      break;
    }
    text.append(chunk, static_cast<size_t>(got));
    // Checked after each chunk, so the text passes the cap by at most 16384 bytes before it is
    // refused; exactly 1048576 bytes are accepted.
    sound = text.size() <= kMaxPropertyListBytes;
  }
  close(fd);
  return sound ? std::optional(std::move(text)) : std::nullopt;
}

}  // namespace

std::optional<PropertyList> readPropertyList(const std::string& path) {
  initialiseOnce();
  const auto text = readCapped(path);
  if (!text) {
    return std::nullopt;
  }
  // The cap keeps the size well within int.
  Document document(xmlReadMemory(text->data(), static_cast<int>(text->size()), path.c_str(), nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
  if (!document) {
    return std::nullopt;
  }
  const xmlNode* root = xmlDocGetRootElement(document.get());
  if (!named(root, "plist")) {
    return std::nullopt;
  }
  const xmlNode* dictionary = nextElement(root->children);
  if (!named(dictionary, "dict")) {
    return std::nullopt;
  }
  PropertyList entries;
  for (const xmlNode* key = nextElement(dictionary->children); key != nullptr;) {
    const xmlNode* value = nextElement(key->next);
    if (!named(key, "key") || value == nullptr) {
      // A pair out of step ends the walk, and the entries before it are still returned.
      break;
    }
    // A value of another type is stepped over together with its key: A="1", B=<true/>, C="2" gives
    // A and C. A repeated key keeps its last string.
    if (named(value, "string")) {
      entries[textOf(key)] = textOf(value);
    }
    key = nextElement(value->next);
  }
  return entries;
}

bool writePropertyList(const std::string& path, const PropertyList& entries) {
  initialiseOnce();
  Document document(xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0")));
  xmlNode* root = xmlNewNode(nullptr, reinterpret_cast<const xmlChar*>("plist"));
  xmlNewProp(root, reinterpret_cast<const xmlChar*>("version"), reinterpret_cast<const xmlChar*>("1.0"));
  xmlDocSetRootElement(document.get(), root);
  xmlNode* dictionary = xmlNewChild(root, nullptr, reinterpret_cast<const xmlChar*>("dict"), nullptr);
  for (const auto& [key, value] : entries) {
    // xmlNewTextChild escapes the text.
    xmlNewTextChild(dictionary, nullptr, reinterpret_cast<const xmlChar*>("key"),
                    reinterpret_cast<const xmlChar*>(key.c_str()));
    xmlNewTextChild(dictionary, nullptr, reinterpret_cast<const xmlChar*>("string"),
                    reinterpret_cast<const xmlChar*>(value.c_str()));
  }
  // In the target's own directory, so that the rename stays on one file system; the pid keeps two
  // processes from sharing a temporary.
  const std::string temporary = path + ".tmp." + std::to_string(getpid());
  if (xmlSaveFormatFileEnc(temporary.c_str(), document.get(), "UTF-8", 1) < 0) {
    unlink(temporary.c_str());
    return false;
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace standin::ipc
