/*
 * Reads and writes a flat dictionary of text entries as an XML property list, using libxml2.
 * Reading walks from the plist element to its dict and then through key and value pairs; writing
 * builds the same tree and swaps the finished file into place. A file that cannot be parsed or has
 * another shape gives nullopt, while an empty dict gives an empty result.
 */
#include "PropertyList.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <unistd.h>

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

// May return the node it was given, so a caller that wants to advance passes the next sibling.
const xmlNode* nextElement(const xmlNode* node) {
  while (node != nullptr && node->type != XML_ELEMENT_NODE) {
    node = node->next;
  }
  return node;
}

std::string textOf(const xmlNode* node) {
  // libxml2 returns a fresh copy here, which has to be released with xmlFree once the text is
  // copied.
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

}  // namespace

std::optional<PropertyList> readPropertyList(const std::string& path) {
  initialiseOnce();
  Document document(xmlReadFile(path.c_str(), nullptr,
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
  // Takes two elements per round. A key A with string x, then a key B with an integer, yields only
  // A, and the walk still goes on after B. A broken pair ends the walk but keeps the entries read
  // so far.
  for (const xmlNode* key = nextElement(dictionary->children); key != nullptr;) {
    const xmlNode* value = nextElement(key->next);
    if (!named(key, "key") || value == nullptr) {
      break;
    }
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
  // From here the document owns the root and the nodes added below it, so freeing the document
  // frees them all.
  xmlDocSetRootElement(document.get(), root);
  xmlNode* dictionary = xmlNewChild(root, nullptr, reinterpret_cast<const xmlChar*>("dict"), nullptr);
  for (const auto& [key, value] : entries) {
    // xmlNewTextChild escapes the text.
    xmlNewTextChild(dictionary, nullptr, reinterpret_cast<const xmlChar*>("key"),
                    reinterpret_cast<const xmlChar*>(key.c_str()));
    xmlNewTextChild(dictionary, nullptr, reinterpret_cast<const xmlChar*>("string"),
                    reinterpret_cast<const xmlChar*>(value.c_str()));
  }
  // The temporary file sits in the target's folder, so the rename stays on one file system and
  // replaces the old file in one step; readers see the old or the new content, never half of it.
  // The pid keeps two processes from writing to the same temporary file.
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
