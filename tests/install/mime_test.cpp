// The APF file type: the magic rule and the name pattern of the MIME entry
// recognise a fax and nothing else.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The match value with its \xNN escapes resolved.
std::string unescape(const std::string& v)
{
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i] == '\\' && i + 3 < v.size() + 1 && v[i + 1] == 'x') {
            out += static_cast<char>(std::stoi(v.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            out += v[i];
        }
    }
    return out;
}

TEST(MimeEntry, MagicAndGlobRecogniseAFax)
{
    const std::string xml = readAll(MIME_XML);
    const std::string before = R"(<match type="string" value=")";
    const std::size_t at = xml.find(before);
    ASSERT_NE(at, std::string::npos);
    const std::size_t start = at + before.size();
    const std::size_t end = xml.find('"', start);
    ASSERT_EQ(xml.compare(end, 12, "\" offset=\"0\""), 0);
    const std::string magic = unescape(xml.substr(start, end - start));
    EXPECT_EQ(magic, std::string("APF10\x1A", 6));
    EXPECT_EQ(readAll(SAMPLE_FAX).substr(0, magic.size()), magic);
    EXPECT_NE(readAll(README_FILE).substr(0, magic.size()), magic);
    EXPECT_NE(xml.find(R"(<glob pattern="*.apf"/>)"), std::string::npos);
    EXPECT_NE(xml.find(R"(type="application/x-apf-fax")"), std::string::npos);
}

} // namespace
