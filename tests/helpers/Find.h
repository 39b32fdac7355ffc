#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <stdexcept>
#include <vector>

// Finds a component in a tree by its component ID (the parameters' IDs for
// controls), depth first, as a host's accessibility would.
inline juce::Component* findById (juce::Component& root, const juce::String& id)
{
    for (auto* child : root.getChildren())
    {
        if (child->getComponentID() == id)
            return child;
        if (auto* found = findById (*child, id))
            return found;
    }
    return nullptr;
}

// The component of a type with an ID; throws when there is none, so a test fails.
template <typename Type> Type& find (juce::Component& root, const juce::String& id)
{
    if (auto* found = dynamic_cast<Type*> (findById (root, id)))
        return *found;
    throw std::runtime_error (("no component with ID " + id).toStdString());
}

// The first child of a type, such as the panel's hint window.
template <typename Type> Type& childOfType (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
        if (auto* found = dynamic_cast<Type*> (child))
            return *found;
    throw std::runtime_error ("no child of the type");
}

// A component's bounds in an ancestor's coordinates.
inline juce::Rectangle<int> boundsIn (juce::Component& ancestor, juce::Component& c)
{
    return ancestor.getLocalArea (&c, c.getLocalBounds());
}

// Every component of a type in a tree, depth first.
template <typename Type> std::vector<Type*> allOfType (juce::Component& root)
{
    std::vector<Type*> found;
    for (auto* child : root.getChildren())
    {
        if (auto* c = dynamic_cast<Type*> (child))
            found.push_back (c);
        const auto below = allOfType<Type> (*child);
        found.insert (found.end(), below.begin(), below.end());
    }
    return found;
}
