// Rewrites the scale points of an LV2 plug-in description so that each
// point's value is the parameter value its label names.
//
// JUCE 7.0.5 writes a discrete parameter's points at normalised positions
// (0, 0.5, 1) while the parameter's range is in its own units (0..N-1), so a
// host picking the label "Room" would send 0.5 and get another option. The
// points are evenly spaced over the range, so point i of n lies at
// minimum + i * (maximum - minimum) / (n - 1).

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
bool readNumberAfter (const std::string& block, const std::string& key, double& value)
{
    const auto at = block.find (key);
    if (at == std::string::npos)
        return false;
    value = std::strtod (block.c_str() + at + key.size(), nullptr);
    return true;
}

std::string formatNumber (double value)
{
    char text[64];
    if (std::abs (value - std::round (value)) < 1.0e-9)
        std::snprintf (text, sizeof (text), "%.0f", value);
    else
        std::snprintf (text, sizeof (text), "%.9g", value);
    return text;
}

std::string fixBlock (const std::string& block)
{
    if (block.find ("lv2:scalePoint") == std::string::npos)
        return block;

    double minimum = 0.0, maximum = 1.0;
    if (!readNumberAfter (block, "lv2:minimum ", minimum) || !readNumberAfter (block, "lv2:maximum ", maximum))
        return block;

    const std::string key = "rdf:value ";
    std::vector<size_t> points;
    for (auto at = block.find (key); at != std::string::npos; at = block.find (key, at + key.size()))
        points.push_back (at + key.size());
    if (points.size() < 2)
        return block;

    std::string fixed;
    size_t copied = 0;
    for (size_t i = 0; i < points.size(); ++i)
    {
        const auto end = block.find_first_of (" ;\n", points[i]);
        fixed += block.substr (copied, points[i] - copied);
        const double value =
            minimum + static_cast<double> (i) * (maximum - minimum) / static_cast<double> (points.size() - 1);
        fixed += formatNumber (value);
        copied = end;
    }
    fixed += block.substr (copied);
    return fixed;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: lv2-scale-points FILE.ttl\n";
        return 2;
    }

    std::ifstream in (argv[1], std::ios::binary);
    if (!in)
    {
        std::cerr << "lv2-scale-points: cannot read " << argv[1] << "\n";
        return 1;
    }
    std::stringstream whole;
    whole << in.rdbuf();
    const std::string text = whole.str();

    std::string result;
    size_t start = 0;
    while (start < text.size())
    {
        auto end = text.find ("\n\n", start);
        end = end == std::string::npos ? text.size() : end + 2;
        result += fixBlock (text.substr (start, end - start));
        start = end;
    }

    if (result != text)
    {
        std::ofstream out (argv[1], std::ios::binary | std::ios::trunc);
        out << result;
        if (!out)
        {
            std::cerr << "lv2-scale-points: cannot write " << argv[1] << "\n";
            return 1;
        }
    }
    return 0;
}
