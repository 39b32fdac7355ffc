#pragma once

// A bare VST3 host on the SDK's interfaces alone, with no JUCE on this side:
// it loads a plug-in's shared object, makes the component and the edit
// controller, connects them and calls them as a host outside JUCE does, so a
// test can hand the real binary exactly the calls and buffers it chooses.
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// The SDK's interfaces have no virtual destructors: a COM object is only ever
// released, never deleted through its interface.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace vst3host
{
using namespace Steinberg;

// A plug-in's text as plain characters (the odd non-ASCII one as '#'), enough to compare.
std::string narrow (const Vst::TChar* text);

// The plug-in's shared object, opened and entered as Linux hosts do.
class Module
{
public:
    explicit Module (const std::string& path);
    ~Module();
    Module (const Module&) = delete;
    Module& operator= (const Module&) = delete;

    IPluginFactory* factory() const { return pluginFactory; }
    const std::string& error() const { return problem; }

private:
    void* handle = nullptr;
    IPluginFactory* pluginFactory = nullptr;
    bool entered = false;
    std::string problem;
};

// The host's own objects: the application the plug-in may ask for its name,
// and the handler that hears edits and restart requests from the controller.
class HostApplication : public Vst::IHostApplication
{
public:
    tresult PLUGIN_API getName (Vst::String128 name) override;
    tresult PLUGIN_API createInstance (TUID cid, TUID iid, void** obj) override;
    tresult PLUGIN_API queryInterface (const TUID queried, void** obj) override;
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};

class ComponentHandler : public Vst::IComponentHandler
{
public:
    tresult PLUGIN_API beginEdit (Vst::ParamID id) override;
    tresult PLUGIN_API performEdit (Vst::ParamID id, Vst::ParamValue value) override;
    tresult PLUGIN_API endEdit (Vst::ParamID id) override;
    tresult PLUGIN_API restartComponent (int32 flags) override;
    tresult PLUGIN_API queryInterface (const TUID queried, void** obj) override;
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    // Every edit call in order, as a host that records undo steps sees them;
    // the plug-in may call from its own message thread.
    struct Edit
    {
        enum class Kind
        {
            begin,
            perform,
            end
        } kind;
        Vst::ParamID id;
        Vst::ParamValue value;
    };
    std::vector<Edit> editLog() const;
    void clearEditLog();

    std::atomic<int> edits{ 0 };
    std::atomic<int> restartFlags{ 0 };

private:
    void record (Edit edit);
    mutable std::mutex logLock;
    std::vector<Edit> log;
};

// The parameter changes of one block: one queue per parameter, each holding
// the points a test adds. The plug-in may also add its own (output changes).
class ParameterChanges : public Vst::IParameterChanges
{
public:
    void add (Vst::ParamID id, int32 offset, Vst::ParamValue value);
    int pointsFor (Vst::ParamID id) const;

    int32 PLUGIN_API getParameterCount() override { return static_cast<int32> (queues.size()); }
    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override;
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID& id, int32& index) override;
    tresult PLUGIN_API queryInterface (const TUID queried, void** obj) override;
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

private:
    class Queue : public Vst::IParamValueQueue
    {
    public:
        explicit Queue (Vst::ParamID idIn)
            : id (idIn)
        {
        }
        Vst::ParamID PLUGIN_API getParameterId() override { return id; }
        int32 PLUGIN_API getPointCount() override { return static_cast<int32> (points.size()); }
        tresult PLUGIN_API getPoint (int32 index, int32& offset, Vst::ParamValue& value) override;
        tresult PLUGIN_API addPoint (int32 offset, Vst::ParamValue value, int32& index) override;
        tresult PLUGIN_API queryInterface (const TUID queried, void** obj) override;
        uint32 PLUGIN_API addRef() override { return 1; }
        uint32 PLUGIN_API release() override { return 1; }

        Vst::ParamID id;
        std::vector<std::pair<int32, Vst::ParamValue>> points;
    };
    std::vector<Queue> queues;
};

// The audio of one process() call: input and output buses, each owning its
// channels. A test may point a bus elsewhere (null, another bus, memory the
// plug-in must not touch) before taking the ProcessData.
class AudioBlock
{
public:
    struct Bus
    {
        std::vector<std::vector<float>> channels;
        std::vector<Vst::Sample32*> pointers;
        Vst::AudioBusBuffers buffers;
    };

    AudioBlock (int32 samples, const std::vector<int32>& inputChannels, const std::vector<int32>& outputChannels);

    // Inputs hold a tone per channel, outputs a marker value the plug-in must overwrite.
    static constexpr float marker = 7.0f;
    static float tone (int channel, int sample);

    // Points each bus's pointer array at its own channels again.
    void reset();
    Vst::ProcessData& data();

    int32 samples;
    std::vector<Bus> inputs, outputs;

private:
    std::vector<Vst::AudioBusBuffers> inputArray, outputArray;
    Vst::ProcessData processData;
};

// One instance: component, audio processor and edit controller, initialised
// and connected both ways, as the SDK's documentation asks of a host.
class Instance
{
public:
    explicit Instance (Module& module);
    ~Instance();
    Instance (const Instance&) = delete;
    Instance& operator= (const Instance&) = delete;

    bool valid() const { return component && processor && controller; }

    std::vector<Vst::ParameterInfo> parameters() const;
    std::string text (Vst::ParamID id, Vst::ParamValue normalised) const;

    // The component's state as a host saves it, and the two ways a host hands one back.
    std::vector<char> state() const;
    tresult setState (const std::vector<char>& bytes);
    tresult setComponentState (const std::vector<char>& bytes);

    // setupProcessing, the given activateBus calls on the first audio bus of
    // each direction (by default both switched on), then setActive and setProcessing.
    using BusSwitch = std::pair<Vst::BusDirection, bool>;
    bool start (double sampleRate, int32 maxBlock,
                const std::vector<BusSwitch>& buses = { { Vst::kInput, true }, { Vst::kOutput, true } });
    void stop();

    IPtr<Vst::IComponent> component;
    IPtr<Vst::IAudioProcessor> processor;
    IPtr<Vst::IEditController> controller;
    ComponentHandler handler;

private:
    HostApplication application;
    IPtr<Vst::IConnectionPoint> componentPoint, controllerPoint;
    bool controllerIsComponent = false;
    bool running = false;
};
} // namespace vst3host

#pragma GCC diagnostic pop
