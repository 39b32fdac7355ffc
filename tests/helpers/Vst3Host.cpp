/*
 * Hosts a VST3 plug-in straight through the SDK interfaces. Module loads the shared library and
 * fetches its factory, from which Instance builds a connected component and controller. AudioBlock
 * and ParameterChanges supply what a process call reads and writes, and ComponentHandler records
 * the edits the controller reports. A Module must outlive every Instance made from it, since the
 * plug-in's code lives in that library. Failures while loading leave a text in problem, while a
 * failed Instance simply stops early with its later pointers unset.
 */
#include "Vst3Host.h"

#include "public.sdk/source/common/memorystream.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <dlfcn.h>
#include <tuple>

namespace vst3host
{
namespace
{
// Shared queryInterface for the host objects: each answers to its one interface and to FUnknown.
// It stores the object's own address, so the interface has to sit at the start of the object, as
// it does with a single base.
template <typename Interface, typename Object> tresult answer (Object* self, const TUID queried, void** obj)
{
    if (FUnknownPrivate::iidEqual (queried, Interface::iid) || FUnknownPrivate::iidEqual (queried, FUnknown::iid))
    {
        *obj = self;
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

// Copies the bytes, so the result stays valid after the stream is gone.
std::vector<char> bytesOf (MemoryStream& stream)
{
    return { stream.getData(), stream.getData() + stream.getSize() };
}
} // namespace

std::string narrow (const Vst::TChar* text)
{
    std::string plain;
    // Works on UTF-16 units up to the terminating zero. Whatever is not ASCII becomes '#', so a
    // degree sign gives one and a character stored as a surrogate pair gives two.
    for (const auto* c = text; *c != 0; ++c)
        plain += *c < 0x80 ? static_cast<char> (*c) : '#';
    return plain;
}

Module::Module (const std::string& path)
{
    // RTLD_NOW resolves the functions at once, so an undefined symbol fails here and not in the
    // middle of a test. RTLD_LOCAL keeps the plug-in's symbols from serving other libraries.
    handle = ::dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        problem = ::dlerror();
        return;
    }
    using Entry = bool (*) (void*);
    // On Linux a VST3 module must be entered with its library handle before the factory is
    // requested.
    if (auto* entry = reinterpret_cast<Entry> (::dlsym (handle, "ModuleEntry")))
        entered = entry (handle);
    if (!entered)
    {
        problem = "ModuleEntry failed";
        return;
    }
    if (auto* get = reinterpret_cast<GetFactoryProc> (::dlsym (handle, "GetPluginFactory")))
        pluginFactory = get();
    if (pluginFactory == nullptr)
        problem = "no plug-in factory";
}

Module::~Module()
{
    // Undoes loading in reverse: the factory is released while its code is still mapped,
    // ModuleExit runs only after a successful entry, and the library closes last.
    if (pluginFactory != nullptr)
        pluginFactory->release();
    using Exit = bool (*)();
    if (entered)
        if (auto* exit = reinterpret_cast<Exit> (::dlsym (handle, "ModuleExit")))
            exit();
    if (handle != nullptr)
        ::dlclose (handle);
}

tresult HostApplication::getName (Vst::String128 name)
{
    const char text[] = "bare test host";
    // Clears all 128 units of the String128 first, so nothing stale follows the name. The copied
    // array includes its own terminator.
    std::fill (name, name + 128, Vst::TChar (0));
    std::copy (std::begin (text), std::end (text), name);
    return kResultOk;
}

tresult HostApplication::createInstance (TUID, TUID, void** obj)
{
    *obj = nullptr;
    // Plug-ins ask here for host-made objects such as messages. This host offers none, so a
    // plug-in has to cope without them.
    return kNotImplemented;
}

tresult HostApplication::queryInterface (const TUID queried, void** obj)
{
    return answer<Vst::IHostApplication> (this, queried, obj);
}

tresult ComponentHandler::beginEdit (Vst::ParamID id)
{
    record ({ Edit::Kind::begin, id, 0.0 });
    return kResultOk;
}

tresult ComponentHandler::performEdit (Vst::ParamID id, Vst::ParamValue value)
{
    // Counts performEdit calls apart from the log, and clearEditLog leaves the count as it is.
    ++edits;
    record ({ Edit::Kind::perform, id, value });
    return kResultOk;
}

tresult ComponentHandler::endEdit (Vst::ParamID id)
{
    record ({ Edit::Kind::end, id, 0.0 });
    return kResultOk;
}

void ComponentHandler::record (Edit edit)
{
    // The log has its own lock, so edits can arrive on one thread while another reads or clears
    // it.
    const std::lock_guard<std::mutex> held (logLock);
    log.push_back (edit);
}

std::vector<ComponentHandler::Edit> ComponentHandler::editLog() const
{
    // Returns a copy made under the lock, so the caller can walk it while new edits come in.
    const std::lock_guard<std::mutex> held (logLock);
    return log;
}

void ComponentHandler::clearEditLog()
{
    const std::lock_guard<std::mutex> held (logLock);
    log.clear();
}

tresult ComponentHandler::restartComponent (int32 flags)
{
    // Flags gather over calls, so a later restart request does not hide an earlier one.
    restartFlags |= flags;
    return kResultOk;
}

tresult ComponentHandler::queryInterface (const TUID queried, void** obj)
{
    return answer<Vst::IComponentHandler> (this, queried, obj);
}

void ParameterChanges::add (Vst::ParamID id, int32 offset, Vst::ParamValue value)
{
    int32 index = 0;
    int32 point = 0;
    // Repeated calls for one id extend the same queue in call order. VST3 expects points by rising
    // offset, so add them that way.
    addParameterData (id, index)->addPoint (offset, value, point);
}

int ParameterChanges::pointsFor (Vst::ParamID id) const
{
    for (const auto& queue : queues)
        if (queue.id == id)
            return static_cast<int> (queue.points.size());
    return 0;
}

Vst::IParamValueQueue* ParameterChanges::getParameterData (int32 index)
{
    return index >= 0 && index < getParameterCount() ? &queues[static_cast<size_t> (index)] : nullptr;
}

Vst::IParamValueQueue* ParameterChanges::addParameterData (const Vst::ParamID& id, int32& index)
{
    // A parameter has at most one queue, so an id already present gets its existing queue back.
    for (size_t i = 0; i < queues.size(); ++i)
        if (queues[i].id == id)
        {
            index = static_cast<int32> (i);
            return &queues[i];
        }
    // Room for every parameter a plug-in may report, so the queues never move under it.
    queues.reserve (1024);
    // Refuses a new queue when full, because growing would move the array and invalidate queue
    // pointers already handed out. The reserve above changes nothing once the capacity is there.
    if (queues.size() == queues.capacity())
        return nullptr;
    index = static_cast<int32> (queues.size());
    queues.emplace_back (id);
    return &queues.back();
}

tresult ParameterChanges::queryInterface (const TUID queried, void** obj)
{
    return answer<Vst::IParameterChanges> (this, queried, obj);
}

tresult ParameterChanges::Queue::getPoint (int32 index, int32& offset, Vst::ParamValue& value)
{
    if (index < 0 || index >= getPointCount())
        return kInvalidArgument;
    std::tie (offset, value) = points[static_cast<size_t> (index)];
    return kResultOk;
}

tresult ParameterChanges::Queue::addPoint (int32 offset, Vst::ParamValue value, int32& index)
{
    // The count before appending is the new point's index: the first point gets 0.
    index = getPointCount();
    points.emplace_back (offset, value);
    return kResultOk;
}

tresult ParameterChanges::Queue::queryInterface (const TUID queried, void** obj)
{
    return answer<Vst::IParamValueQueue> (this, queried, obj);
}

AudioBlock::AudioBlock (int32 samplesIn, const std::vector<int32>& inputChannels,
                        const std::vector<int32>& outputChannels)
    : samples (samplesIn)
{
    const auto make = [this] (std::vector<Bus>& buses, const std::vector<int32>& counts, bool input)
    {
        for (auto count : counts)
        {
            Bus bus;
            for (int c = 0; c < count; ++c)
            {
                // Every channel starts filled with the marker. Inputs are then overwritten with
                // the tone, while outputs keep it, so samples the plug-in never wrote can be told
                // apart.
                std::vector<float> channel (static_cast<size_t> (samples), marker);
                if (input)
                    for (int i = 0; i < samples; ++i)
                        channel[static_cast<size_t> (i)] = tone (c, i);
                bus.channels.push_back (std::move (channel));
            }
            buses.push_back (std::move (bus));
        }
    };
    make (inputs, inputChannels, true);
    make (outputs, outputChannels, false);
    // Channel pointers are collected only now, once all buses have reached their final place in
    // the vectors.
    reset();
}

float AudioBlock::tone (int channel, int sample)
{
    // Two tones a fifth apart at half scale: different on each channel, never silent for long.
    const double frequency = 440.0 * (channel == 0 ? 1.0 : 1.5);
    // The rate is fixed at 48000 Hz whatever the instance runs at. The phase offset makes sample 0
    // about 0.148 rather than zero.
    return 0.5f * static_cast<float> (std::sin (2.0 * 3.14159265358979 * frequency * sample / 48000.0 + 0.3));
}

void AudioBlock::reset()
{
    for (auto* buses : { &inputs, &outputs })
        for (auto& bus : *buses)
        {
            // Rebuilds pointers, channel counts and silence flags, which a plug-in can reach and
            // change during a call. The samples themselves stay as they are.
            bus.pointers.clear();
            for (auto& channel : bus.channels)
                bus.pointers.push_back (channel.data());
            bus.buffers.numChannels = static_cast<int32> (bus.channels.size());
            bus.buffers.silenceFlags = 0;
            bus.buffers.channelBuffers32 = bus.pointers.empty() ? nullptr : bus.pointers.data();
        }
}

Vst::ProcessData& AudioBlock::data()
{
    // VST3 wants the bus buffers of each direction in one contiguous array, so they are copied
    // together here. Silence flags set by the plug-in therefore land in outputArray, not in the
    // buses.
    inputArray.clear();
    outputArray.clear();
    for (auto& bus : inputs)
        inputArray.push_back (bus.buffers);
    for (auto& bus : outputs)
        outputArray.push_back (bus.buffers);
    // Starting from a fresh ProcessData also drops parameter changes, events and context, so
    // attach those after each call to data().
    processData = Vst::ProcessData();
    processData.processMode = Vst::kRealtime;
    processData.symbolicSampleSize = Vst::kSample32;
    processData.numSamples = samples;
    processData.numInputs = static_cast<int32> (inputArray.size());
    processData.numOutputs = static_cast<int32> (outputArray.size());
    processData.inputs = inputArray.empty() ? nullptr : inputArray.data();
    processData.outputs = outputArray.empty() ? nullptr : outputArray.data();
    return processData;
}

Instance::Instance (Module& module)
{
    auto* factory = module.factory();
    if (factory == nullptr)
        return;

    // Takes the first audio effect class that can be created. Other categories, such as
    // controllers, are skipped.
    for (int32 i = 0; i < factory->countClasses() && !component; ++i)
    {
        PClassInfo info{};
        if (factory->getClassInfo (i, &info) != kResultOk || std::strcmp (info.category, kVstAudioEffectClass) != 0)
            continue;
        Vst::IComponent* made = nullptr;
        // The factory hands over a reference, and owned takes it without adding another.
        if (factory->createInstance (info.cid, Vst::IComponent::iid, reinterpret_cast<void**> (&made)) == kResultOk)
            component = owned (made);
    }
    if (!component || component->initialize (&application) != kResultOk)
        return;
    processor = FUnknownPtr<Vst::IAudioProcessor> (component);

    // A controller that is the component itself, or one made from its class id.
    if (auto same = FUnknownPtr<Vst::IEditController> (component))
    {
        controller = same;
        controllerIsComponent = true;
    }
    else
    {
        TUID controllerId{};
        Vst::IEditController* made = nullptr;
        if (component->getControllerClassId (controllerId) == kResultOk &&
            factory->createInstance (controllerId, Vst::IEditController::iid, reinterpret_cast<void**> (&made)) ==
                kResultOk)
            controller = owned (made);
        if (!controller || controller->initialize (&application) != kResultOk)
        {
            // Dropped so that the destructor does not terminate a controller that never
            // initialised.
            controller = nullptr;
            return;
        }
    }
    controller->setComponentHandler (&handler);

    componentPoint = FUnknownPtr<Vst::IConnectionPoint> (component);
    controllerPoint = FUnknownPtr<Vst::IConnectionPoint> (controller);
    // Separate halves talk through connection points and need both directions. A single object has
    // nobody to connect to.
    if (componentPoint && controllerPoint && !controllerIsComponent)
    {
        componentPoint->connect (controllerPoint);
        controllerPoint->connect (componentPoint);
    }
}

Instance::~Instance()
{
    // Teardown runs opposite to setup: processing ends, the halves disconnect, then the controller
    // and the component terminate. A combined object is terminated once, through the component.
    stop();
    if (componentPoint && controllerPoint && !controllerIsComponent)
    {
        componentPoint->disconnect (controllerPoint);
        controllerPoint->disconnect (componentPoint);
    }
    if (controller && !controllerIsComponent)
        controller->terminate();
    if (component)
        component->terminate();
}

std::vector<Vst::ParameterInfo> Instance::parameters() const
{
    std::vector<Vst::ParameterInfo> list;
    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info{};
        // Parameters whose info cannot be read are left out, so a list index need not match the
        // controller's index.
        if (controller->getParameterInfo (i, info) == kResultOk)
            list.push_back (info);
    }
    return list;
}

std::string Instance::text (Vst::ParamID id, Vst::ParamValue normalised) const
{
    Vst::String128 wide{};
    if (controller->getParamStringByValue (id, normalised, wide) != kResultOk)
        return "?";
    return narrow (wide);
}

std::vector<char> Instance::state() const
{
    auto stream = owned (new MemoryStream());
    if (component->getState (stream) != kResultOk)
        return {};
    return bytesOf (*stream);
}

tresult Instance::setState (const std::vector<char>& bytes)
{
    // MemoryStream takes a pointer to writable memory, so it gets a copy. Being declared first,
    // the copy outlives this function's hold on the stream.
    auto copy = bytes;
    auto stream = owned (new MemoryStream (copy.data(), static_cast<TSize> (copy.size())));
    return component->setState (stream);
}

tresult Instance::setComponentState (const std::vector<char>& bytes)
{
    auto copy = bytes;
    auto stream = owned (new MemoryStream (copy.data(), static_cast<TSize> (copy.size())));
    // Passes the component's saved state to the controller, the way a host brings its parameter
    // values in line after loading. setState alone reaches only the component.
    return controller->setComponentState (stream);
}

bool Instance::start (double sampleRate, int32 maxBlock, const std::vector<BusSwitch>& buses)
{
    Vst::ProcessSetup setup{ Vst::kRealtime, Vst::kSample32, maxBlock, sampleRate };
    // VST3 fixes this order: setup and bus switches come while the component is inactive, then
    // activation, then processing.
    if (processor->setupProcessing (setup) != kResultOk)
        return false;
    // Only the first audio bus of a direction can be switched here.
    for (const auto& [direction, on] : buses)
        component->activateBus (Vst::kAudio, direction, 0, on);
    if (component->setActive (true) != kResultOk)
        return false;
    // The result is ignored because plug-ins may answer kNotImplemented, as the SDK's own base
    // class does.
    processor->setProcessing (true);
    running = true;
    return true;
}

void Instance::stop()
{
    // Makes stop harmless when start never succeeded or stop already ran, which the destructor
    // relies on.
    if (!running)
        return;
    processor->setProcessing (false);
    component->setActive (false);
    running = false;
}
} // namespace vst3host
