// URLs: the scanner, the owned URL, paths, the builder, percent coding,
// resolution of relative references and the making of them, file URLs.

#include "survey/foundation/url.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/unit/foundation/file_tree.h"

namespace {

using file_tree::Output;
using file_tree::ScratchFolder;
using file_tree::Split;

ConstData View(std::string const& text) { return ConstData(text.data(), text.size()); }
std::string Text(ConstData data) { return MakeString(data); }
std::string Text(URL const& url) { return MakeString(url.TextWithFragment()); }

std::string Resolve(std::string const& relative, std::string const& base) {
  return Text(URL(View(relative)) + URL(View(base)));
}

std::string Relative(std::string const& target, std::string const& base) {
  return Text(URL(View(target)) - URL(View(base)));
}

// The message an operation raises, or "" when it raises none.
template <class Operation>
std::string MessageOf(Operation operation) {
  try {
    operation();
  } catch (InvalidURLInfoUse const& error) {
    return error.Message();
  }
  return "";
}

// ---------------------------------------------------------------------------
// The scanner

TEST(URLInfoTest, AllPartsOfAFullURL) {
  std::string const text = "s://u@h:80/p?q#f";
  URLInfo const info(View(text));
  EXPECT_EQ(Text(info.Scheme()), "s");
  EXPECT_EQ(Text(info.Authority()), "u@h:80");
  EXPECT_EQ(Text(info.UserInfo()), "u");
  EXPECT_EQ(Text(info.Host()), "h");
  ASSERT_TRUE(info.HasPort());
  EXPECT_EQ(info.Port(), 80u);
  EXPECT_EQ(Text(info.Path()), "/p");
  EXPECT_EQ(Text(info.Query()), "q");
  EXPECT_EQ(Text(info.Fragment()), "f");
  EXPECT_EQ(Text(info.TextWithoutFragment()), "s://u@h:80/p?q");
  EXPECT_EQ(Text(info.SchemeSpecificPart()), "//u@h:80/p?q");
  EXPECT_FALSE(info.IsOpaque());
  EXPECT_FALSE(info.HasRelativePath());
  EXPECT_TRUE(info.HasPath());
}

TEST(URLInfoTest, TheSevenPositions) {
  std::string const text = "s://u@h:80/p?q#f";
  URLInfo const info(View(text));
  unsigned char const* const start = info.begin;
  EXPECT_EQ(info.colon - start, 1);
  EXPECT_EQ(info.authority - start, 2);
  EXPECT_EQ(info.at - start, 5);
  EXPECT_EQ(info.portColon - start, 7);
  EXPECT_EQ(info.pathStart - start, 10);
  EXPECT_EQ(info.question - start, 12);
  EXPECT_EQ(info.hash - start, 14);
}

TEST(URLInfoTest, AnOpaqueURLHasNoPathAndNoAuthority) {
  std::string const text = "s:a/b";
  URLInfo const info(View(text));
  EXPECT_TRUE(info.IsOpaque());
  EXPECT_FALSE(info.HasPath());
  EXPECT_FALSE(info.HasAuthority());
  EXPECT_EQ(Text(info.SchemeSpecificPart()), "a/b");
  EXPECT_EQ(MessageOf([&] { info.Path(); }), "URLInfo: Attempt to use missing Path.");
  EXPECT_EQ(MessageOf([&] { info.Authority(); }), "URLInfo: Attempt to use missing Authority.");
}

TEST(URLInfoTest, AQuestionMarkInAnOpaqueURLIsPartOfIt) {
  std::string const text = "mailto:a?subject=b#f";
  URLInfo const info(View(text));
  EXPECT_TRUE(info.IsOpaque());
  EXPECT_FALSE(info.HasQuery());
  EXPECT_EQ(Text(info.SchemeSpecificPart()), "a?subject=b");
  EXPECT_EQ(Text(info.Fragment()), "f");
}

TEST(URLInfoTest, AColonBehindASlashOfARelativePathIsTakenForTheScheme) {
  // No path start is set by the first "/", so the colon ends a scheme.
  std::string const text = "a/b:c";
  URLInfo const info(View(text));
  ASSERT_TRUE(info.HasScheme());
  EXPECT_EQ(Text(info.Scheme()), "a/b");
  EXPECT_TRUE(info.IsOpaque());
  // Written by the builder, the colon of a first relative component is
  // escaped, so that the text reads back as a path.
  URLBuilder builder;
  builder.AddPathComponentName(View("b:c"));
  URL const url = builder.ReleaseResult();
  EXPECT_EQ(Text(url), "b%3Ac");
  EXPECT_TRUE(URLInfo(url).HasRelativePath());
}

TEST(URLInfoTest, RelativeReferences) {
  std::string const path = "a/b?x";
  URLInfo const relative(View(path));
  EXPECT_TRUE(relative.HasRelativePath());
  EXPECT_TRUE(relative.HasPath());
  EXPECT_EQ(relative.pathStart, nullptr);
  EXPECT_EQ(Text(relative.Path()), "a/b");
  EXPECT_EQ(Text(relative.Query()), "x");

  std::string const network = "//h/p";
  URLInfo const networkPath(View(network));
  EXPECT_FALSE(networkPath.HasScheme());
  EXPECT_EQ(Text(networkPath.Authority()), "h");
  EXPECT_EQ(Text(networkPath.Path()), "/p");

  std::string const authorityOnly = "s://h";
  URLInfo const noPath(View(authorityOnly));
  EXPECT_FALSE(noPath.HasPath());
  EXPECT_EQ(Text(noPath.Host()), "h");

  std::string const queryOnly = "?y";
  URLInfo const query(View(queryOnly));
  EXPECT_TRUE(query.HasPath());
  EXPECT_EQ(Text(query.Path()), "");
}

TEST(URLInfoTest, ColonsAndSlashesAfterThePathOrQueryAreData) {
  std::string const text = "s://h/a:b/c?d/e:f@g?h";
  URLInfo const info(View(text));
  EXPECT_FALSE(info.HasPort());
  EXPECT_EQ(Text(info.Host()), "h");
  EXPECT_EQ(Text(info.Path()), "/a:b/c");
  EXPECT_EQ(Text(info.Query()), "d/e:f@g?h");
  EXPECT_FALSE(info.HasUserInfo());
}

TEST(URLInfoTest, UserInfoWithAPasswordAndAPort) {
  std::string const text = "ftp://me:secret@host:21/";
  URLInfo const info(View(text));
  EXPECT_EQ(Text(info.UserInfo()), "me:secret");
  EXPECT_EQ(Text(info.Host()), "host");
  EXPECT_EQ(info.Port(), 21u);
}

TEST(URLInfoTest, Ports) {
  std::string const largest = "s://h:4294967295/";
  EXPECT_EQ(URLInfo(View(largest)).Port(), 4294967295u);
  std::string const tooLarge = "s://h:4294967296/";
  EXPECT_EQ(MessageOf([&] { URLInfo(View(tooLarge)).Port(); }), "URLInfo: Invalid port number.");
  EXPECT_THROW(URLInfo(View(tooLarge)).Port(), InvalidPortNumber);
  std::string const letters = "s://h:8x/";
  EXPECT_THROW(URLInfo(View(letters)).Port(), InvalidPortNumber);
  std::string const sign = "s://h:+8/";
  EXPECT_THROW(URLInfo(View(sign)).Port(), InvalidPortNumber);
  // An empty port after ":" is no port.
  std::string const empty = "s://h:/p";
  URLInfo const none(View(empty));
  EXPECT_FALSE(none.HasPort());
  EXPECT_EQ(Text(none.Host()), "h");
  EXPECT_EQ(MessageOf([&] { none.Port(); }), "URLInfo: Attempt to use missing Port.");
  EXPECT_THROW(none.Port(), NoPortError);
  std::string const atEnd = "s://h:";
  EXPECT_FALSE(URLInfo(View(atEnd)).HasPort());
}

TEST(URLInfoTest, EachMissingPartHasItsMessage) {
  std::string const text = "a";
  URLInfo const info(View(text));
  EXPECT_EQ(MessageOf([&] { info.Scheme(); }), "URLInfo: Attempt to use missing Scheme.");
  EXPECT_EQ(MessageOf([&] { info.Authority(); }), "URLInfo: Attempt to use missing Authority.");
  EXPECT_EQ(MessageOf([&] { info.UserInfo(); }), "URLInfo: Attempt to use missing UserInfo.");
  EXPECT_EQ(MessageOf([&] { info.Host(); }), "URLInfo: Attempt to use missing Host.");
  EXPECT_EQ(MessageOf([&] { info.Port(); }), "URLInfo: Attempt to use missing Port.");
  EXPECT_EQ(MessageOf([&] { info.Query(); }), "URLInfo: Attempt to use missing Query.");
  EXPECT_EQ(MessageOf([&] { info.Fragment(); }), "URLInfo: Attempt to use missing Fragment.");
  EXPECT_THROW(info.Scheme(), NoSchemeError);
  EXPECT_THROW(info.Authority(), NoAuthorityError);
  EXPECT_THROW(info.UserInfo(), NoUserInfoError);
  EXPECT_THROW(info.Host(), NoHostError);
  EXPECT_THROW(info.Query(), NoQueryError);
  EXPECT_THROW(info.Fragment(), NoFragmentError);
  // Every one of them is an InvalidURLInfoUse and a platform exception.
  EXPECT_THROW(info.Fragment(), ExceptionPL);
}

TEST(URLInfoTest, TheEmptyTextIsAnEmptyRelativePath) {
  URLInfo const info{ConstData()};
  EXPECT_TRUE(info.HasRelativePath());
  EXPECT_TRUE(info.HasPath());
  EXPECT_TRUE(info.Path().Empty());
  EXPECT_FALSE(info.HasQuery());
}

TEST(URLInfoTest, TheScanEndsAtTheFirstHash) {
  std::string const text = "s://h/p#a?b/c:d@e#g";
  URLInfo const info(View(text));
  EXPECT_FALSE(info.HasQuery());
  EXPECT_EQ(Text(info.Fragment()), "a?b/c:d@e#g");
  EXPECT_EQ(Text(info.Path()), "/p");
}

// ---------------------------------------------------------------------------
// Paths

std::vector<std::string> Components(std::string const& path, URLPathLoop::Where where) {
  std::vector<std::string> pieces;
  URLPath const view{View(path)};
  URLPathLoop loop(view, where);
  while (loop.Unfinished()) {
    pieces.push_back(Text(loop.Component().Text()));
    if (where == URLPathLoop::AtStart) {
      ++loop;
    } else {
      --loop;
    }
  }
  return pieces;
}

TEST(URLPathTest, LoopsForwardAndBackward) {
  using V = std::vector<std::string>;
  EXPECT_EQ(Components("/a/b;p/c", URLPathLoop::AtStart), (V{"a", "b;p", "c"}));
  EXPECT_EQ(Components("/a/b;p/c", URLPathLoop::AtEnd), (V{"c", "b;p", "a"}));
  // A path ending in "/" has an empty last component.
  EXPECT_EQ(Components("/a/", URLPathLoop::AtStart), (V{"a", ""}));
  EXPECT_EQ(Components("a//b", URLPathLoop::AtStart), (V{"a", "", "b"}));
  EXPECT_EQ(Components("", URLPathLoop::AtStart), V{});
  EXPECT_EQ(Components("/", URLPathLoop::AtEnd), V{});
}

TEST(URLPathTest, AbsoluteAndRelative) {
  EXPECT_TRUE(URLPath(View("/a")).IsAbsolute());
  EXPECT_FALSE(URLPath(View("a/")).IsAbsolute());
  EXPECT_FALSE(URLPath().IsAbsolute());
  EXPECT_EQ(Text(URLPath(View("/a/b")).RelativePart()), "a/b");
  EXPECT_EQ(Text(URLPath(View("a/b")).RelativePart()), "a/b");
}

TEST(URLPathTest, ComponentsSplitAtTheFirstSemicolon) {
  URLPathComponent const component("name;p=1;q");
  EXPECT_EQ(Text(component.Name()), "name");
  EXPECT_EQ(Text(component.Parameter()), ";p=1;q");
  EXPECT_EQ(Text(URLPathComponent::dot.Text()), ".");
  EXPECT_EQ(Text(URLPathComponent::dotDot.Text()), "..");
  EXPECT_TRUE(URLPathComponent("..") == URLPathComponent::dotDot);
  EXPECT_FALSE(URLPathComponent("..;x") == URLPathComponent::dotDot);
  EXPECT_FALSE(URLPathComponent(".") == URLPathComponent::dotDot);
}

// ---------------------------------------------------------------------------
// Resolution: RFC 2396, appendix C, with the base "http://a/b/c/d;p?q".

struct Resolution {
  char const* relative;
  char const* target;
};

TEST(URLResolutionTest, NormalExamplesOfAppendixC) {
  Resolution const examples[] = {
      {"g:h", "g:h"},
      {"g", "http://a/b/c/g"},
      {"./g", "http://a/b/c/g"},
      {"g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"},
      {"//g", "http://g"},
      {"?y", "http://a/b/c/?y"},
      {"g?y", "http://a/b/c/g?y"},
      // The appendix writes "(current document)#s".
      {"#s", "http://a/b/c/d;p?q#s"},
      {"g#s", "http://a/b/c/g#s"},
      {"g?y#s", "http://a/b/c/g?y#s"},
      {";x", "http://a/b/c/;x"},
      {"g;x", "http://a/b/c/g;x"},
      {"g;x?y#s", "http://a/b/c/g;x?y#s"},
      {".", "http://a/b/c/"},
      {"./", "http://a/b/c/"},
      {"..", "http://a/b/"},
      {"../", "http://a/b/"},
      {"../g", "http://a/b/g"},
      {"../..", "http://a/"},
      {"../../", "http://a/"},
      {"../../g", "http://a/g"},
  };
  for (Resolution const& example : examples) {
    EXPECT_EQ(Resolve(example.relative, "http://a/b/c/d;p?q"), example.target)
        << "relative " << example.relative;
  }
}

TEST(URLResolutionTest, AbnormalExamplesOfAppendixC) {
  Resolution const examples[] = {
      // The empty reference is the current document.
      {"", "http://a/b/c/d;p?q"},
      {"/./g", "http://a/./g"},
      {"/../g", "http://a/../g"},
      {"g.", "http://a/b/c/g."},
      {".g", "http://a/b/c/.g"},
      {"g..", "http://a/b/c/g.."},
      {"..g", "http://a/b/c/..g"},
      {"./../g", "http://a/b/g"},
      {"g/./h", "http://a/b/c/g/h"},
      {"g?y/./x", "http://a/b/c/g?y/./x"},
      {"g?y/../x", "http://a/b/c/g?y/../x"},
      {"g#s/./x", "http://a/b/c/g#s/./x"},
      {"g#s/../x", "http://a/b/c/g#s/../x"},
      // The appendix's strict reading: a reference with a scheme is whole.
      {"http:g", "http:g"},
  };
  for (Resolution const& example : examples) {
    EXPECT_EQ(Resolve(example.relative, "http://a/b/c/d;p?q"), example.target)
        << "relative " << example.relative;
  }
}

// Where our rules and the appendix part, the rule decides:
TEST(URLResolutionTest, AbnormalExamplesWhereOurRulesDecide) {
  Resolution const examples[] = {
      // Only the leading "." and ".." of a reference are resolved; those
      // behind its first other component are written as they stand, "."
      // left out. The appendix gives "http://a/b/c/g/", "http://a/b/c/h"
      // and "http://a/b/c/y".
      {"./g/.", "http://a/b/c/g"},
      {"g/../h", "http://a/b/c/g/../h"},
      {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
      {"g;x=1/../y", "http://a/b/c/g;x=1/../y"},
      // More ".." than the base has components: once the base's loop is
      // finished, further ".." take nothing off. The appendix gives
      // "http://a/../g" and "http://a/../../g", and names "http://a/g" as
      // what stripping implementations give.
      {"../../../g", "http://a/g"},
      {"../../../../g", "http://a/g"},
  };
  for (Resolution const& example : examples) {
    EXPECT_EQ(Resolve(example.relative, "http://a/b/c/d;p?q"), example.target)
        << "relative " << example.relative;
  }
}

TEST(URLResolutionTest, ThePartsOwnExamples) {
  EXPECT_EQ(Resolve("c", "s://h/a/b/d"), "s://h/a/b/c");
  EXPECT_EQ(Resolve("../c", "s://h/a/b/d"), "s://h/a/c");
  EXPECT_EQ(Resolve(".", "s://h/a/b/d"), "s://h/a/b/");
}

TEST(URLResolutionTest, QueriesAndFragmentsOfTheBase) {
  // The base's query stays only for a reference empty but for a fragment;
  // its fragment only for the empty reference.
  EXPECT_EQ(Resolve("", "s://h/p?q#f"), "s://h/p?q#f");
  EXPECT_EQ(Resolve("#g", "s://h/p?q#f"), "s://h/p?q#g");
  EXPECT_EQ(Resolve("x", "s://h/p?q#f"), "s://h/x");
  EXPECT_EQ(Resolve("?r", "s://h/p?q#f"), "s://h/?r");
}

TEST(URLResolutionTest, BasesWithoutPathOrAuthority) {
  EXPECT_EQ(Resolve("g", "s://h"), "s://h/g");
  EXPECT_EQ(Resolve("g", "s://h/"), "s://h/g");
  EXPECT_EQ(Resolve("g", "s:/a/b"), "s:/a/g");
  EXPECT_EQ(Resolve("//k", "s:/a/b"), "s://k");
}

TEST(URLResolutionTest, TheBaseMustBeAbsoluteAndNotOpaque) {
  EXPECT_EQ(MessageOf([] { Resolve("g", "/a/b"); }),
            "URLInfo: Attempt to add/subtract to/from a non-absolute URL.");
  EXPECT_THROW(Resolve("g", "/a/b"), NeedAbsolute);
  EXPECT_EQ(MessageOf([] { Resolve("g", "mailto:x"); }),
            "URLInfo: Attempt to add/subtract to/from an opaque URL.");
  EXPECT_THROW(Resolve("g", "mailto:x"), OpaqueError);
  // A reference with a scheme needs no base.
  EXPECT_EQ(Resolve("s:x", "/not/absolute"), "s:x");
}

TEST(URLResolutionTest, PlusEqualsAndFileNames) {
  URL url(View("g"));
  url += URL(View("http://a/b/c/d"));
  EXPECT_EQ(Text(url), "http://a/b/c/g");
  URL const base(View("file:///srv/sites/"));
  EXPECT_EQ(Text(AddFileName(base, View("a b"))), "file:///srv/sites/a%20b");
  EXPECT_EQ(Text(AddDirectoryName(base, View("d"))), "file:///srv/sites/d/");
  EXPECT_EQ(Text(MakeRelativeURLFromFileName(View("x:y"))), "x%3Ay");
  EXPECT_EQ(Text(MakeRelativeURLFromDirectoryName(View("x"))), "x/");
}

// ---------------------------------------------------------------------------
// Making relative references

struct Difference {
  char const* target;
  char const* base;
  char const* relative;
};

TEST(URLDifferenceTest, ReferencesAndTheirResolution) {
  Difference const cases[] = {
      {"s://h/a/x/y", "s://h/a/b/c", "../x/y"},
      {"s://h/a/b/c/d", "s://h/a/b/c", "c/d"},
      {"s://h/a/b/c", "s://h/a/b/d", "c"},
      {"s://h/a/b", "s://h/a/b/c", "../b"},
      {"s://h/a/", "s://h/a/b", "./"},
      {"s://h/a/b/", "s://h/a/b/", ""},
      {"s://h/x/y", "s://h/a/b", "/x/y"},
      {"s://h/", "s://h/a/b", "/"},
      {"s://k/a", "s://h/a", "//k/a"},
      {"t://h/a", "s://h/a", "t://h/a"},
      {"s://h/a/b?q#f", "s://h/a/c", "b?q#f"},
      {"s://h/a/b#f", "s://h/a/b", "#f"},
      {"s://h/a/x:y", "s://h/a/b", "x%3Ay"},
      {"s://h/a//b", "s://h/a/c", ".//b"},
      {"s://h//b", "s://h/a/c", "//h//b"},
  };
  for (Difference const& c : cases) {
    EXPECT_EQ(Relative(c.target, c.base), c.relative) << c.target << " - " << c.base;
    // Equal as URLs: an escaped ":" reads back as ":".
    URL const resolved = URL(View(Relative(c.target, c.base))) + URL(ConstData(c.base));
    EXPECT_TRUE(resolved == URL(ConstData(c.target)))
        << "(" << c.target << " - " << c.base << ") + base = " << Text(resolved);
  }
}

TEST(URLDifferenceTest, EqualPathsWithAnotherQueryWriteNoPath) {
  // The two paths are equal, so no path is written; the query alone is
  // resolved against the base's folder, as "?y" is in appendix C.
  EXPECT_EQ(Relative("s://h/a/b?y", "s://h/a/b?x"), "?y");
  EXPECT_EQ(Resolve("?y", "s://h/a/b?x"), "s://h/a/?y");
}

TEST(URLDifferenceTest, BothMustBeAbsoluteAndNotOpaque) {
  EXPECT_THROW(Relative("/a", "s://h/a"), NeedAbsolute);
  EXPECT_THROW(Relative("s://h/a", "/a"), NeedAbsolute);
  EXPECT_THROW(Relative("s:x", "s://h/a"), OpaqueError);
  EXPECT_THROW(Relative("s://h/a", "s:x"), OpaqueError);
}

TEST(URLDifferenceTest, SchemesAreComparedExactly) {
  EXPECT_EQ(Relative("S://h/a", "s://h/b"), "S://h/a");
}

TEST(URLDifferenceTest, RoundTripsOverGeneratedPaths) {
  std::mt19937 random(2396);
  char const* const names[] = {"a", "b", "c;p", "d e", ""};
  auto path = [&] {
    std::string text;
    int const count = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < count; ++i) text += std::string("/") + names[random() % 5];
    return text;
  };
  for (int i = 0; i < 2000; ++i) {
    std::string const target = "s://h" + path();
    std::string const base = "s://h" + path();
    std::string const relative = Relative(target, base);
    EXPECT_EQ(Resolve(relative, base), target) << target << " - " << base << " = " << relative;
  }
}

TEST(URLDifferenceTest, MinusEquals) {
  URL url(View("s://h/a/x"));
  url -= URL(View("s://h/a/b"));
  EXPECT_EQ(Text(url), "x");
}

// ---------------------------------------------------------------------------
// Equality

TEST(URLEqualityTest, ByTextThenByParts) {
  auto same = [](char const* a, char const* b) { return URL(ConstData(a)) == URL(ConstData(b)); };
  EXPECT_TRUE(same("s://h/p", "s://h/p"));
  EXPECT_TRUE(same("S://h/p", "s://h/p"));
  EXPECT_TRUE(same("s://h/%41", "s://h/A"));
  EXPECT_TRUE(same("s://%68/p?%71#%66", "s://h/p?q#f"));
  EXPECT_FALSE(same("s://H/p", "s://h/p"));
  EXPECT_FALSE(same("s://h/p", "s://h/p?"));
  EXPECT_FALSE(same("s://h/p", "s://h/p#"));
  EXPECT_FALSE(same("s://h", "s://h/"));
  EXPECT_FALSE(same("s://h/p", "t://h/p"));
  EXPECT_TRUE(same("mailto:%61", "MAILTO:a"));
  EXPECT_FALSE(same("mailto:a", "s://a"));
  EXPECT_FALSE(same("a", "/a"));
  EXPECT_TRUE(same("", ""));
}

TEST(URLTest, OwnsACopyOfItsText) {
  std::string text = "s://h/p";
  URL url(View(text));
  text[0] = 'x';
  EXPECT_EQ(Text(url), "s://h/p");
  URL copy = url;
  url = View(std::string("t:x"));
  EXPECT_EQ(Text(copy), "s://h/p");
  EXPECT_EQ(Text(url), "t:x");
  URL moved = std::move(copy);
  EXPECT_EQ(Text(moved), "s://h/p");
  EXPECT_TRUE(URL().IsEmpty());
  EXPECT_TRUE(URL(ConstData()).TextWithFragment().Empty());
}

// ---------------------------------------------------------------------------
// Percent coding

std::string Encode(std::string const& text, ByteSet const& set) {
  std::string out(URLEncoder::EncodedLength(View(text), set), '\0');
  Buffer buffer(Data(out.data(), out.size()));
  URLEncoder encoder(set);
  encoder(View(text), buffer);
  encoder.Flush(buffer);
  out.resize(buffer.Processed().Length());
  return out;
}

std::string Decode(std::string const& text) {
  std::string out(text.size(), '\0');
  Buffer buffer(Data(out.data(), out.size()));
  URLEncodedData(View(text)).DecodeInto(buffer);
  out.resize(buffer.Processed().Length());
  return out;
}

// The same filters fed through a one-byte output, call after call.
std::string EncodeByteByByte(std::string const& text, ByteSet const& set) {
  URLEncoder encoder(set);
  ConstBuffer input(View(text));
  std::string out;
  unsigned char byte = 0;
  for (int guard = 0; guard < 10000; ++guard) {
    Buffer one(Data(&byte, 1));
    encoder(input, one);
    if (one.Processed().Empty()) break;
    out += static_cast<char>(byte);
  }
  Buffer rest(Data(&byte, 1));
  encoder.Flush(rest);
  if (!rest.Processed().Empty()) out += static_cast<char>(byte);
  return out;
}

std::string DecodeInPieces(std::string const& text, unsigned long inputStep, unsigned long room) {
  URLDecoder decoder;
  std::string out;
  std::vector<unsigned char> window(room);
  unsigned long offset = 0;
  for (int guard = 0; guard < 100000; ++guard) {
    unsigned long const count = std::min(inputStep, text.size() - offset);
    ConstBuffer input(ConstData(text.data() + offset, count));
    Buffer output(Data(window.data(), window.size()));
    decoder(input, output);
    out += Text(output.Processed());
    offset += input.Processed().Length();
    if (offset == text.size() && output.Processed().Empty()) break;
  }
  std::vector<unsigned char> tail(2);
  Buffer last(Data(tail.data(), tail.size()));
  decoder.Flush(last);
  return out + Text(last.Processed());
}

TEST(URLCodingTest, WrongEscapesPassThrough) {
  EXPECT_EQ(Decode("%4"), "%4");
  EXPECT_EQ(Decode("%zz"), "%zz");
  EXPECT_EQ(Decode("%4z"), "%4z");
  EXPECT_EQ(Decode("%"), "%");
  EXPECT_EQ(Decode("%%41"), "%A");
  EXPECT_EQ(Decode("%4%41"), "%4A");
  EXPECT_EQ(Decode("a%2fb%2F"), "a/b/");
  EXPECT_EQ(Decode("+"), "+");
}

TEST(URLCodingTest, EscapesAreUpperCase) {
  EXPECT_EQ(Encode(std::string("a b\xff/", 5), URLEncoder::PChar()), "a%20b%FF%2F");
  EXPECT_EQ(Encode("a:b", URLEncoder::PChar()), "a:b");
  EXPECT_EQ(Encode("a:b", URLEncoder::RelPChar()), "a%3Ab");
  EXPECT_EQ(URLEncoder::EncodedLength(View("a b"), URLEncoder::Uric()), 5u);
  EXPECT_TRUE(URLEncoder::IsEncoded(View("a%20b"), URLEncoder::Uric()));
  EXPECT_FALSE(URLEncoder::IsEncoded(View("a b"), URLEncoder::Uric()));
}

TEST(URLCodingTest, FiltersKeepACutEscapeAcrossCalls) {
  std::string const text = "a b%zz/\x01\xfe;c";
  EXPECT_EQ(EncodeByteByByte(text, URLEncoder::Unreserved()), Encode(text, URLEncoder::Unreserved()));
  std::string const encoded = "%41%4%%4z%zz%7e%7E+%";
  for (unsigned long step = 1; step <= 4; ++step) {
    for (unsigned long room = 1; room <= 3; ++room) {
      EXPECT_EQ(DecodeInPieces(encoded, step, room), Decode(encoded))
          << "step " << step << " room " << room;
    }
  }
}

TEST(URLCodingTest, AFullOutputOverflowsOnFlush) {
  URLEncoder encoder(URLEncoder::Uric());
  unsigned char one = 0;
  Buffer output(Data(&one, 1));
  encoder(View(" "), output);
  Buffer none(Data(&one, &one));
  EXPECT_THROW(encoder.Flush(none), DataOverflow);
  std::string room(2, '\0');
  Buffer small(Data(room.data(), 2));
  EXPECT_THROW(URLEncodedData(View("abc")).DecodeInto(small), DataOverflow);
}

TEST(URLCodingTest, URLToStringy) {
  EXPECT_TRUE(URLToStringy(ConstData()).IsEmpty());
  EXPECT_EQ(URLToStringy(View("%7Eme%20too")), Stringy("~me too"));
}

TEST(URLCodingTest, TheSets) {
  // Each set is the letters, the digits and its own punctuation.
  struct Row {
    ByteSet const& set;
    char const* others;
  } const rows[] = {
      {URLEncoder::Unreserved(), "!'()*-._~"},
      {URLEncoder::PChar(), "!$&'()*+,-.:=@_~"},
      {URLEncoder::PCharNoColon(), "!$&'()*+,-.=@_~"},
      {URLEncoder::RelPChar(), "!$&'()*+,-.=@_~"},
      {URLEncoder::UricNoSlash(), "!$&'()*+,-.:;=?@_~"},
      {URLEncoder::Uric(), "!$&'()*+,-./:;=?@_~"},
      {URLEncoder::Regname(), "!$&'()*+,-.:;=@_~"},
      {URLEncoder::UserInfo(), "!$&'()*+,-.:;=_~"},
      {URLEncoder::RelSegment(), "!$&'()*+,-.;=@_~"},
      {URLEncoder::RelSegmentPlusPercent(), "!$%&'()*+,-.;=@_~"},
      {URLEncoder::RelPCharPlusPercent(), "!$%&'()*+,-.=@_~"},
  };
  for (Row const& row : rows) {
    for (unsigned value = 0; value < 256; ++value) {
      bool const alphanumeric = (value >= '0' && value <= '9') || (value >= 'A' && value <= 'Z') ||
                                (value >= 'a' && value <= 'z');
      bool const listed = value != 0 && std::string(row.others).find(char(value)) != std::string::npos;
      EXPECT_EQ(row.set.Contains(static_cast<unsigned char>(value)), alphanumeric || listed)
          << row.others << " byte " << value;
    }
  }
  for (unsigned value = 0; value < 256; ++value) {
    EXPECT_EQ(URLEncoder::PlainTextNoPercent().Contains(static_cast<unsigned char>(value)),
              value >= 32 && value <= 126 && value != '%');
  }
}

// Percent coding against the Python library's quote_from_bytes and
// unquote_to_bytes over generated byte strings. Their rules agree with ours
// where compared here:
// - quote_from_bytes(bytes, safe) leaves letters, digits and "_.-~" and the
//   safe bytes, and writes the rest as upper-case escapes: the same as our
//   encoder, since each of our sets holds letters, digits and "-._~".
// - unquote_to_bytes turns "%" and two hex digits into a byte and leaves a
//   wrong escape as it stands, as our decoder does.
// Where they differ, our rule decides, and it is not compared with theirs:
// - unquote (to text) decodes UTF-8 and puts U+FFFD for bad sequences; our
//   decoder gives the bytes.
// - unquote_plus reads "+" as a blank; our decoder leaves "+".
// - quote_plus leaves "_.-~" unescaped; AppendInQuery escapes everything
//   but letters and digits, and writes blanks as "+".
std::string Hex(std::string const& bytes) {
  static char const digits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char byte : bytes) {
    hex += digits[byte >> 4];
    hex += digits[byte & 15];
  }
  return hex;
}

std::string Unhex(std::string const& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

std::vector<std::string> GeneratedStrings(unsigned seed, char const* favoured) {
  std::mt19937 random(seed);
  std::vector<std::string> strings{""};
  std::string const rich(favoured);
  for (int i = 0; i < 400; ++i) {
    std::string text;
    int const length = static_cast<int>(random() % 24);
    for (int j = 0; j < length; ++j) {
      if (random() % 2 == 0) {
        text += rich[random() % rich.size()];
      } else {
        text += static_cast<char>(random() % 256);
      }
    }
    strings.push_back(text);
  }
  return strings;
}

TEST(URLCodingTest, EncodingAgreesWithPythonQuote) {
  ScratchFolder folder;
  std::vector<std::string> const strings = GeneratedStrings(17, "%/:;?@ +~-._!$&'()*,=");
  std::string input;
  for (std::string const& text : strings) input += Hex(text) + "\n";
  folder.WriteFile("input", input);

  struct Row {
    char const* name;
    ByteSet const& set;
    char const* safe;  // our set's punctuation less Python's own safe bytes
  } const rows[] = {
      {"Unreserved", URLEncoder::Unreserved(), "!'()*"},
      {"PChar", URLEncoder::PChar(), "!$&'()*+,:=@"},
      {"RelPChar", URLEncoder::RelPChar(), "!$&'()*+,=@"},
      {"UricNoSlash", URLEncoder::UricNoSlash(), "!$&'()*+,:;=?@"},
      {"Uric", URLEncoder::Uric(), "!$&'()*+,/:;=?@"},
      {"Regname", URLEncoder::Regname(), "!$&'()*+,:;=@"},
      {"UserInfo", URLEncoder::UserInfo(), "!$&'()*+,:;="},
      {"RelSegment", URLEncoder::RelSegment(), "!$&'()*+,;=@"},
      {"RelSegmentPlusPercent", URLEncoder::RelSegmentPlusPercent(), "!$%&'()*+,;=@"},
  };
  for (Row const& row : rows) {
    std::string const script =
        "import sys\n"
        "from urllib.parse import quote_from_bytes\n"
        "for line in open(sys.argv[1]):\n"
        "    print(quote_from_bytes(bytes.fromhex(line.strip()), safe=sys.argv[2]))\n";
    std::vector<std::string> const expected =
        Split(Output({"python3", "-c", script, folder / "input", row.safe}), '\n');
    ASSERT_EQ(expected.size(), strings.size()) << row.name;
    for (std::size_t i = 0; i < strings.size(); ++i) {
      EXPECT_EQ(Encode(strings[i], row.set), expected[i]) << row.name << " " << Hex(strings[i]);
    }
  }
}

TEST(URLCodingTest, DecodingAgreesWithPythonUnquoteToBytes) {
  ScratchFolder folder;
  std::vector<std::string> const strings = GeneratedStrings(41, "%%%0123456789abcdefABCDEFgz+");
  std::string input;
  for (std::string const& text : strings) input += Hex(text) + "\n";
  folder.WriteFile("input", input);
  std::string const script =
      "import sys\n"
      "from urllib.parse import unquote_to_bytes\n"
      "for line in open(sys.argv[1]):\n"
      "    print(unquote_to_bytes(bytes.fromhex(line.strip())).hex())\n";
  // A final empty line is dropped by Split, so the empty string comes back
  // as the empty first line only if it is not last: it is first.
  std::vector<std::string> const lines =
      Split(Output({"python3", "-c", script, folder / "input"}), '\n');
  ASSERT_EQ(lines.size(), strings.size());
  for (std::size_t i = 0; i < strings.size(); ++i) {
    EXPECT_EQ(Hex(Decode(strings[i])), lines[i]) << Hex(strings[i]);
    EXPECT_EQ(Hex(DecodeInPieces(strings[i], 1 + i % 3, 1 + i % 2)), lines[i]) << Hex(strings[i]);
    EXPECT_EQ(Hex(Decode(Encode(Unhex(lines[i]), URLEncoder::Uric()))), lines[i]);
  }
}

// ---------------------------------------------------------------------------
// The builder

TEST(URLBuilderTest, WritesThePartsInOrderWithTheirEscapes) {
  URLBuilder builder;
  builder.AddScheme(View("http"));
  builder.AddAuthority(View("h st"));
  builder.AddPort(8080);
  builder.MakePathAbsolute();
  builder.AddPathComponentName(View("a:b c"));
  builder.AddPathComponentParameter(View("p/q"));
  builder.AddPathComponentName(View("d"));
  builder.AddQuery(View("x=1 2"));
  builder.AddFragment(View("f#g"));
  EXPECT_EQ(Text(builder.ReleaseResult()), "http://h%20st:8080/a:b%20c;p%2Fq/d?x=1%202#f%23g");
  EXPECT_TRUE(builder.Text().Empty());
}

TEST(URLBuilderTest, AComponentBehindAnAuthorityGetsItsSlash) {
  URLBuilder builder;
  builder.AddScheme(View("s"));
  builder.AddAuthority(View("h"));
  builder.AddPathComponentName(View("a"));
  builder.AddPathComponentName(View("b"));
  EXPECT_EQ(Text(builder.ReleaseResult()), "s://h/a/b");
}

TEST(URLBuilderTest, UserInfoAndHostHaveNoAtBetweenThem) {
  URLBuilder builder;
  builder.AddScheme(View("s"));
  builder.AddUserInfo(View("me@x"));
  builder.AddHost(View("h"));
  EXPECT_EQ(Text(builder.ReleaseResult()), "s://me%40xh");
  builder.AddHost(View("h t"));
  EXPECT_EQ(Text(builder.ReleaseResult()), "//h t");
}

TEST(URLBuilderTest, QueryElements) {
  URLBuilder builder;
  builder.AddPathComponentName(View("p"));
  builder.AddQueryElement(View("a b"), View("c-d.e"));
  builder.AddQueryElement(View("x"), View(""));
  EXPECT_EQ(Text(builder.ReleaseResult()), "p?a+b=c%2Dd%2Ee&x=");
}

TEST(URLBuilderTest, OpaqueAndEncodedParts) {
  URLBuilder builder;
  builder.AddScheme(View("mailto"));
  builder.AddOpaquePart(View("a b/c?d"));
  EXPECT_EQ(Text(builder.ReleaseResult()), "mailto:a%20b%2Fc?d");
  builder.AddScheme(URLEncodedData("s"));
  builder.AddAuthority(URLEncodedData("h%20"));
  builder.AddPath(URLEncodedData("/a%2F"));
  builder.AddQuery(URLEncodedData("%41"));
  builder.AddFragment(URLEncodedData("%"));
  EXPECT_EQ(Text(builder.ReleaseResult()), "s://h%20/a%2F?%41#%");
}

TEST(URLBuilderTest, StaysInlineForOrdinaryURLsAndGrowsForLongOnes) {
  URLBuilder builder;
  builder.AddScheme(View("http"));
  builder.AddAuthority(View("www.example.org"));
  builder.AddPath(View("/some/ordinary/path/to/a/file.html"));
  EXPECT_FALSE(builder.OnHeap());
  std::string const longName(300, 'n');
  builder.AddPathComponentName(View(longName));
  EXPECT_TRUE(builder.OnHeap());
  std::string const escaped(200, ' ');
  builder.AddPathComponentName(View(escaped));
  std::string expected = "http://www.example.org/some/ordinary/path/to/a/file.html/" + longName + "/";
  for (int i = 0; i < 200; ++i) expected += "%20";
  EXPECT_EQ(Text(builder.ReleaseResult()), expected);
  EXPECT_FALSE(builder.OnHeap());
}

TEST(URLBuilderTest, MakeRoomForGrowsByTheShortfallOrHalfTheText) {
  URLBuilder builder;
  std::string const text(200, 'a');
  builder.AppendLiteral(View(text));
  builder.MakeRoomFor(56);
  EXPECT_FALSE(builder.OnHeap());
  builder.MakeRoomFor(1000);
  EXPECT_TRUE(builder.OnHeap());
  std::string const more(1000, 'b');
  builder.AppendLiteral(View(more));
  EXPECT_EQ(Text(builder.Text()), text + more);
  builder.Reset();
  EXPECT_FALSE(builder.OnHeap());
  EXPECT_TRUE(builder.Text().Empty());
}

// ---------------------------------------------------------------------------
// File URLs, against Python's pathlib for the URL of a path.

TEST(FileURLTest, LocalFiles) {
  EXPECT_TRUE(IsLocalFile(URLInfo(View(std::string("FILE:///etc")))));
  EXPECT_TRUE(IsLocalFile(URLInfo(View(std::string("file://h/etc")))));
  EXPECT_FALSE(IsLocalFile(URLInfo(View(std::string("file:/etc")))));
  EXPECT_FALSE(IsLocalFile(URLInfo(View(std::string("http://h/etc")))));
  EXPECT_FALSE(IsLocalFile(URLInfo(View(std::string("/etc")))));
}

TEST(FileURLTest, MakeAndResolveAgainstPathlib) {
  ScratchFolder folder;
  std::vector<std::string> const paths = {
      "/", "/etc/passwd", "/a b/c;d:e", "/100%/x?y#z", "/tmp/dir/", "/\xc3\xa9t\xc3\xa9/\x01",
  };
  std::string input;
  for (std::string const& path : paths) input += Hex(path) + "\n";
  folder.WriteFile("input", input);
  std::string const script =
      "import os, sys, pathlib\n"
      "for line in open(sys.argv[1]):\n"
      "    path = os.fsdecode(bytes.fromhex(line.strip()))\n"
      "    print(pathlib.PurePosixPath(path).as_uri())\n";
  std::vector<std::string> const uris =
      Split(Output({"python3", "-c", script, folder / "input"}), '\n');
  ASSERT_EQ(uris.size(), paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) {
    std::string path = paths[i];
    // Locations keep no trailing "/", nor does pathlib.
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    FileLocation const location(path.c_str());
    URL const ours = MakeFileURL(location);
    URL const theirs{View(uris[i])};
    EXPECT_TRUE(ours == theirs) << Text(ours) << " against " << uris[i];
    EXPECT_STREQ(ResolveFileURL(URLInfo(theirs)).FullPathName(), path.c_str()) << uris[i];
    EXPECT_STREQ(ResolveFileURL(URLInfo(ours)).FullPathName(), path.c_str()) << Text(ours);
  }
}

}  // namespace
