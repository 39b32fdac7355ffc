// Reads the built LV2 bundle with lilv, the library most LV2 hosts use, and
// checks that every labelled option of a choice or switch carries the value
// that selects that option, that ranges and defaults are the plug-in's, and
// that the presets are there.
#include "FactoryPresets.h"

#include <gtest/gtest.h>
#include <lilv/lilv.h>

#include <algorithm>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
// Holds one node that the caller must free, and frees it when the scope ends. It may hold null,
// which lilv_node_free accepts, so a query with no match can be wrapped directly and tested
// through node.
struct Node
{
    explicit Node (LilvNode* n)
        : node (n)
    {
    }
    ~Node() { lilv_node_free (node); }
    // A copy would hold the same pointer and free it a second time.
    Node (const Node&) = delete;
    Node& operator= (const Node&) = delete;
    LilvNode* node;
};

// Owns the world; declared before the nodes so it is freed after them.
struct World
{
    // The raw pointer is handed to the lilv calls, while this object alone frees it.
    World()
        : world (lilv_world_new())
    {
    }
    ~World() { lilv_world_free (world); }
    World (const World&) = delete;
    World& operator= (const World&) = delete;
    LilvWorld* world;
};

struct Parameter
{
    std::string label;
    float minimum = 0.0f, maximum = 0.0f, defaultValue = 0.0f;
    // Two options with the same value fall on one key, so a wrong value shows up as a map smaller
    // than the list of labels.
    std::map<float, std::string> scalePoints; // value -> label
};

// Loads the bundle into a fresh world and collects the plug-in's parameters by label. The map is
// empty when the bundle holds no plug-in with the expected URI, and two parameters with one label
// would count as one. Callers therefore check the size before they look anything up.
std::map<std::string, Parameter> readParameters()
{
    LilvWorld* world = lilv_world_new();
    // The slash at the end matters: LV2 names a bundle by its directory URI, and the files in it
    // are resolved relative to that.
    Node bundle (lilv_new_file_uri (world, nullptr, SOLVAR_LV2_BUNDLE "/"));
    // Loads this one bundle rather than everything on the LV2 path, so an installed copy of the
    // plug-in cannot answer in its place.
    lilv_world_load_bundle (world, bundle.node);

    Node pluginUri (lilv_new_uri (world, SOLVAR_LV2_URI));
    const LilvPlugin* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), pluginUri.node);
    std::map<std::string, Parameter> result;
    if (plugin == nullptr)
        return result;
    // The queries below see only what has been loaded into the world. This call follows the
    // plug-in's seeAlso links and adds the data files they name.
    lilv_world_load_resource (world, lilv_plugin_get_uri (plugin));

    // The parameters are looked up as the plug-in's patch:writable properties, not as control
    // ports.
    Node writable (lilv_new_uri (world, "http://lv2plug.in/ns/ext/patch#writable"));
    Node label (lilv_new_uri (world, "http://www.w3.org/2000/01/rdf-schema#label"));
    Node minimum (lilv_new_uri (world, "http://lv2plug.in/ns/lv2core#minimum"));
    Node maximum (lilv_new_uri (world, "http://lv2plug.in/ns/lv2core#maximum"));
    Node defaultValue (lilv_new_uri (world, "http://lv2plug.in/ns/lv2core#default"));
    Node scalePoint (lilv_new_uri (world, "http://lv2plug.in/ns/lv2core#scalePoint"));
    Node value (lilv_new_uri (world, "http://www.w3.org/1999/02/22-rdf-syntax-ns#value"));

    // Reads one numeric statement about a subject. A missing one gives -12345, which no expected
    // range uses. With 0 instead, a missing minimum or default would pass for a real one, since 0
    // is a right answer for many parameters.
    const auto number = [&] (const LilvNode* subject, const LilvNode* predicate)
    {
        Node n (lilv_world_get (world, subject, predicate, nullptr));
        return n.node != nullptr ? lilv_node_as_float (n.node) : -12345.0f;
    };
    // The string is copied out before the node that owns its characters is freed at the end of the
    // lambda.
    const auto text = [&] (const LilvNode* subject, const LilvNode* predicate)
    {
        Node n (lilv_world_get (world, subject, predicate, nullptr));
        return n.node != nullptr ? std::string (lilv_node_as_string (n.node)) : std::string();
    };

    LilvNodes* parameters = lilv_world_find_nodes (world, lilv_plugin_get_uri (plugin), writable.node, nullptr);
    LILV_FOREACH (nodes, i, parameters)
    {
        // The node is borrowed from the collection and must not be used after the collection is
        // freed.
        const LilvNode* p = lilv_nodes_get (parameters, i);
        Parameter entry;
        entry.label = text (p, label.node);
        entry.minimum = number (p, minimum.node);
        entry.maximum = number (p, maximum.node);
        entry.defaultValue = number (p, defaultValue.node);
        LilvNodes* points = lilv_world_find_nodes (world, p, scalePoint.node, nullptr);
        LILV_FOREACH (nodes, j, points)
        {
            const LilvNode* point = lilv_nodes_get (points, j);
            // The key is the number a host would send and the text is what it would show. An
            // option without a value lands under -12345 and is then missed at its proper place.
            entry.scalePoints[number (point, value.node)] = text (point, label.node);
        }
        lilv_nodes_free (points);
        result[entry.label] = entry;
    }
    lilv_nodes_free (parameters);
    return result;
}
} // namespace

TEST (Lv2Description, EveryLabelledOptionCarriesTheValueThatSelectsIt)
{
    const auto parameters = readParameters();
    // A fatal check, because the at() calls further down throw on a missing name. It also catches
    // a plug-in that was not found, which gives 0 here.
    ASSERT_EQ (parameters.size(), 35u);

    // The position of a label is the value expected to select it. In Delay Time, "1/8 ." is sixth,
    // so the scale point at 5 must read "1/8 .".
    const std::map<std::string, std::vector<std::string>> choices = {
        { "Mode", { "Pitch-lock", "Varispeed" } },
        { "Texture", { "Smooth", "Hard" } },
        { "Capture Length", { "2 bars", "4 bars", "8 bars", "16 bars" } },
        { "Trigger", { "Host", "Manual" } },
        { "Reverb Type", { "Hall", "Room", "Plate" } },
        { "Delay Time",
          { "1/16", "1/16 T", "1/16 .", "1/8", "1/8 T", "1/8 .", "1/4", "1/4 T", "1/4 .", "1/2", "1/2 T" } },
        { "Gate Pattern", { "1/4",
                            "1/8",
                            "1/16",
                            "1/32",
                            "1/8 Offbeat",
                            "1/16 Offbeat",
                            "1/4 Dotted",
                            "1/8 Dotted",
                            "1/16 Dotted",
                            "1/4 Triplet",
                            "1/8 Triplet",
                            "1/16 Triplet",
                            "1/16 Quintuplet",
                            "Triplet Skip",
                            "Triplet Swing",
                            "Tresillo",
                            "Son Clave",
                            "Rumba Clave",
                            "Bossa Nova",
                            "Charleston",
                            "Backbeat",
                            "Syncopated A",
                            "Syncopated B",
                            "Gallop",
                            "Stutter",
                            "Trance",
                            "Twice Per Bar",
                            "Once Per Bar" } },
    };
    for (const auto& [name, labels] : choices)
    {
        SCOPED_TRACE (name);
        const auto found = parameters.find (name);
        // Stops the test here, since the next line dereferences the iterator.
        ASSERT_NE (found, parameters.end());
        const auto& p = found->second;
        EXPECT_EQ (p.minimum, 0.0f);
        // Values count from 0, so the four capture lengths end at 3 and the 28 gate patterns at
        // 27.
        EXPECT_EQ (p.maximum, static_cast<float> (labels.size() - 1));
        // With the sizes equal and each index from 0 found below, there is no room for a stray or
        // doubled option.
        ASSERT_EQ (p.scalePoints.size(), labels.size());
        for (size_t i = 0; i < labels.size(); ++i)
        {
            // Looking up a float key exactly is sound here because small whole numbers have exact
            // float values.
            const auto point = p.scalePoints.find (static_cast<float> (i));
            ASSERT_NE (point, p.scalePoints.end()) << "no option at " << i;
            EXPECT_EQ (point->second, labels[i]);
        }
    }

    for (const char* name :
         { "Reverse", "Freeze", "Sync", "Ping-Pong", "Space On", "Gate On", "Delay On", "Level Match" })
    {
        SCOPED_TRACE (name);
        const auto& p = parameters.at (name);
        EXPECT_EQ (p.scalePoints.at (0.0f), "Off");
        EXPECT_EQ (p.scalePoints.at (1.0f), "On");
    }

    // Ranges are in the parameter's own units, not normalised to 0 to 1. For a choice the default
    // is an index: Gate Pattern starts at 1, "1/8", and Delay Time at 3, also "1/8".
    const struct
    {
        const char* name;
        float minimum, maximum, defaultValue;
    } ranges[] = {
        { "Stretch", 0.25f, 32.0f, 4.0f },           { "Grain", 2.0f, 500.0f, 120.0f },
        { "Delay Tone", 500.0f, 20000.0f, 6000.0f }, { "Input Gain", -24.0f, 24.0f, 0.0f },
        { "Effect Order", 0.0f, 5.0f, 0.0f },        { "Gate Pattern", 0.0f, 27.0f, 1.0f },
        { "Delay Time", 0.0f, 10.0f, 3.0f },         { "Level Match", 0.0f, 1.0f, 1.0f },
    };
    for (const auto& r : ranges)
    {
        SCOPED_TRACE (r.name);
        const auto& p = parameters.at (r.name);
        EXPECT_FLOAT_EQ (p.minimum, r.minimum);
        EXPECT_FLOAT_EQ (p.maximum, r.maximum);
        EXPECT_FLOAT_EQ (p.defaultValue, r.defaultValue);
    }
}

namespace
{
// The names a host lists: the default sound, then the factory presets.
std::vector<std::string> programNames()
{
    std::vector<std::string> names{ "Default" };
    for (const auto& preset : presets::factory)
        names.emplace_back (preset.name);
    // Sorted because both tests sort what they read before comparing, so neither depends on the
    // order in which lilv or the tools list the presets.
    std::sort (names.begin(), names.end());
    return names;
}

// A tool's standard output, run with an argument vector (no shell) and
// LV2_PATH pointing at the built bundle's folder only.
std::string runTool (const std::vector<std::string>& arguments)
{
    int out[2];
    if (::pipe (out) != 0)
        return {};
    const pid_t child = ::fork();
    // The child sends its standard output into the pipe and becomes the tool. execvp returns only
    // on failure. The _exit that follows keeps the child from running on into the remaining tests,
    // and its status 127 fails the parent's check.
    if (child == 0)
    {
        ::dup2 (out[1], STDOUT_FILENO);
        ::close (out[0]);
        ::close (out[1]);
        // LV2_PATH names the folder that holds bundles, so the last path component is cut off:
        // "/build/lv2/X.lv2" becomes "/build/lv2". This relies on the macro having no slash at its
        // end.
        const std::string bundle = SOLVAR_LV2_BUNDLE;
        ::setenv ("LV2_PATH", bundle.substr (0, bundle.find_last_of ('/')).c_str(), 1);
        std::vector<char*> argv;
        for (const auto& argument : arguments)
            argv.push_back (const_cast<char*> (argument.c_str()));
        // execvp finds the end of the arguments by this null pointer.
        argv.push_back (nullptr);
        ::execvp (argv[0], argv.data());
        ::_exit (127);
    }
    ::close (out[1]);
    std::string text;
    char buffer[4096];
    // Reads until end of file, which comes only because the parent has closed its own writing end.
    // Reading must precede waitpid: a tool with more output than the pipe holds would block, and
    // waiting for it first would hang both.
    for (ssize_t n; (n = ::read (out[0], buffer, sizeof (buffer))) > 0;)
        text.append (buffer, static_cast<size_t> (n));
    ::close (out[0]);
    int status = 0;
    ::waitpid (child, &status, 0);
    // EXPECT rather than ASSERT, because a fatal check cannot be used in a function that returns a
    // value.
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << arguments[0];
    return text;
}
} // namespace

// The default sound and the factory presets are in the bundle as LV2 presets
// of the plug-in, each with its name (hosts sort them their own way).
TEST (Lv2Description, TheBundleCarriesTheFactoryPresets)
{
    World owner;
    LilvWorld* world = owner.world;
    Node bundle (lilv_new_file_uri (world, nullptr, SOLVAR_LV2_BUNDLE "/"));
    lilv_world_load_bundle (world, bundle.node);
    Node pluginUri (lilv_new_uri (world, SOLVAR_LV2_URI));
    const LilvPlugin* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), pluginUri.node);
    ASSERT_NE (plugin, nullptr);

    Node presetClass (lilv_new_uri (world, "http://lv2plug.in/ns/ext/presets#Preset"));
    Node label (lilv_new_uri (world, "http://www.w3.org/2000/01/rdf-schema#label"));
    // Presets are separate resources that point at the plug-in, so they are found by that relation
    // and by their class.
    LilvNodes* related = lilv_plugin_get_related (plugin, presetClass.node);
    std::vector<std::string> names;
    LILV_FOREACH (nodes, i, related)
    {
        const LilvNode* preset = lilv_nodes_get (related, i);
        // The label may stand in the preset's own file, so that file is loaded before the label is
        // asked for.
        lilv_world_load_resource (world, preset);
        Node name (lilv_world_get (world, preset, label.node, nullptr));
        ASSERT_NE (name.node, nullptr);
        names.emplace_back (lilv_node_as_string (name.node));
    }
    lilv_nodes_free (related);
    // These bounds are fixed numbers on purpose. The comparison below would still pass if the
    // table and the bundle lost the same presets.
    EXPECT_GE (names.size(), 20u);
    EXPECT_LE (names.size(), 30u);
    std::sort (names.begin(), names.end());
    EXPECT_EQ (names, programNames());
}

// What a user sees with lilv's own tools: lv2ls finds the plug-in, and
// lv2info lists every preset under it.
TEST (Lv2Description, TheLilvToolsListThePresets)
{
    // The tool is searched for on PATH and must be installed; without it runTool reports status
    // 127.
    const auto plugins = runTool ({ "lv2ls" });
    EXPECT_NE (plugins.find (SOLVAR_LV2_URI), std::string::npos) << plugins;

    const auto info = runTool ({ "lv2info", SOLVAR_LV2_URI });
    const auto start = info.find ("Presets:");
    ASSERT_NE (start, std::string::npos) << info;
    std::vector<std::string> listed;
    std::istringstream lines (info.substr (start + std::string ("Presets:").size()));
    std::string line;
    std::getline (lines, line); // the rest of the heading's line
    while (std::getline (lines, line))
    {
        // The indentation is layout of the listing, not part of the preset's name, so it is cut
        // before the comparison.
        const auto first = line.find_first_not_of (" \t");
        if (first == std::string::npos)
            break; // the blank line that ends the list
        listed.push_back (line.substr (first));
    }
    std::sort (listed.begin(), listed.end());
    EXPECT_EQ (listed, programNames());
}
