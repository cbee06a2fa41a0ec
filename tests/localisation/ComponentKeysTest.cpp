// Keys that name the owner's components: finding them and setting their caption,
// with plain objects and a recording caption setter in place of widgets.

#include "LanguageTestSupport.h"

#include <QObject>

namespace {

// A component with declared properties for SetProperty's generic path.
class Gadget : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Caption MEMBER caption)
    Q_PROPERTY(int count MEMBER count)
    Q_PROPERTY(QString readOnly READ readOnly)
public:
    using QObject::QObject;
    // The property has no WRITE accessor, so a write through the property system cannot change it.
    QString readOnly() const { return QStringLiteral("fixed"); }
    // The starting values differ from every text and number the tests write, so an untouched
    // member can be told from a written one.
    QString caption = QStringLiteral("original");
    int count = 7;
};

// The parent owns the new object and lists it after the children it already has. The tests on
// search order rely on that.
QObject* named(QObject* parent, const char* name)
{
    auto* object = new QObject(parent);
    object->setObjectName(QString::fromLatin1(name));
    return object;
}

// A recorded caption: which object, which text.
struct Call {
    // Compared by address, so two objects of the same name still count as different.
    QObject* component;
    QString text;
    bool operator==(const Call&) const = default;
};

// Sets captions only on objects whose name starts with "cap" (the "captioned kinds").
struct Recorder {
    std::vector<Call> calls;
    // The function returned refers to this recorder, which must therefore outlive every use of it.
    TAppLanguages::CaptionSetter setter()
    {
        return [this](QObject* component, const QString& text) {
            // False means declined: nothing is recorded, and SetProperty goes on to look for a
            // declared property.
            if (!component->objectName().startsWith(QLatin1String("cap"), Qt::CaseInsensitive))
                return false;
            calls.push_back({component, text});
            return true;
        };
    }
};

// Objects carrying the dynamic property "window" stand for separate windows.
bool fakeWindowTest(const QObject* object)
{
    // An object without the property gives an invalid variant, which reads as false, so only
    // objects marked on purpose count as windows.
    return object->property("window").toBool();
}

// The tree the tests search: the owner holds the page, the page the group, the group the label and
// the edit. Beside the page, the owner holds a dialog marked as a window, with a label of its own.
// Members are built in the order declared, so the recorder exists before the hooks that use it,
// and the owner before the catalogue that points to it.
class ComponentKeys : public ::testing::Test {
protected:
    ComponentKeys()
        : hooks(recorder.setter(), &fakeWindowTest)
    {
        page = named(&owner, "capTabSplit");
        group = named(page, "capGroup");
        label = named(group, "capLabel");
        edit = named(group, "split_base_filename");
        dialog = named(&owner, "settingsForm");
        dialog->setProperty("window", true);
        dialogLabel = named(dialog, "capLabelPass");
    }
    // Loads add up in one catalogue within a test, and so do its messages: a message from any load
    // so far fails the check.
    void load(const QByteArray& content)
    {
        r.catalogue.LoadTranslations(writeBytes(dir.filePath("lang.ini"), content));
        ASSERT_TRUE(r.messages.isEmpty()) << r.messages.join('\n').toStdString();
    }
    Recorder recorder;
    HookGuard hooks;
    QObject owner;
    QObject *page, *group, *label, *edit, *dialog, *dialogLabel;
    QTemporaryDir dir;
    RecordingCatalogue r{&owner};
};

TEST_F(ComponentKeys, FindComponentSearchesDescendantsIgnoringCase)
{
    EXPECT_EQ(TAppLanguages::FindComponent(&owner, "CAPLABEL"), label);
    EXPECT_EQ(TAppLanguages::FindComponent(&owner, "captabsplit"), page);
    EXPECT_EQ(TAppLanguages::FindComponent(&owner, "capGroup"), group);
    // The whole name has to match; a leading part of it is not enough.
    EXPECT_EQ(TAppLanguages::FindComponent(&owner, "capLabe"), nullptr);
    EXPECT_EQ(TAppLanguages::FindComponent(&owner, ""), nullptr);
    EXPECT_EQ(TAppLanguages::FindComponent(nullptr, "capLabel"), nullptr);
}

TEST_F(ComponentKeys, FindComponentSkipsTheOwnerAndSeparateWindows)
{
    owner.setObjectName("FormTest");
    EXPECT_EQ(TAppLanguages::FindComponent(&owner, "FormTest"), nullptr);
    EXPECT_EQ(TAppLanguages::FindComponent(&owner, "settingsForm"), nullptr);
    // A window hides its contents as well as itself. Searched from the dialog, the same label is
    // found, since the window test does not apply to the object the search starts from.
    EXPECT_EQ(TAppLanguages::FindComponent(&owner, "capLabelPass"), nullptr);
    EXPECT_EQ(TAppLanguages::FindComponent(dialog, "capLabelPass"), dialogLabel);
}

// The first label sits three levels down and the later one directly under the owner, so a search
// level by level would return the wrong one.
TEST_F(ComponentKeys, FindComponentTakesTheFirstInCreationOrder)
{
    // A second "capLabel", created later directly under the owner, is not the one found.
    QObject* later = named(&owner, "CapLabel");
    EXPECT_EQ(TAppLanguages::FindComponent(&owner, "caplabel"), label);
    // Deleting an object takes it out of its parent's children, which leaves the later one as the
    // only match.
    delete label;
    EXPECT_EQ(TAppLanguages::FindComponent(&owner, "caplabel"), later);
}

TEST_F(ComponentKeys, ComponentKeysSetCaptionsAsTheirLinesAreRead)
{
    // MsgSplitDone names no component and gives no call. The other two arrive in line order, with
    // the key matched in any case and the value trimmed to "Teilen".
    load("[Captions]\ncapLabel=Basis-Dateiname\nMsgSplitDone=Fertig\nCAPTABSPLIT = Teilen \n");
    EXPECT_EQ(recorder.calls, (std::vector<Call>{{label, "Basis-Dateiname"}, {page, "Teilen"}}));
}

TEST_F(ComponentKeys, EveryPairOfAComponentKeyIsAppliedTheLastOneHolds)
{
    load("capLabel=first\ncapLabel=second\n");
    // Two calls rather than one show that each line is applied as it is read, not just the final
    // value after the file.
    EXPECT_EQ(recorder.calls, (std::vector<Call>{{label, "first"}, {label, "second"}}));
}

TEST_F(ComponentKeys, AnEmptyValueBlanksTheCaption)
{
    load("capTabSplit=Teilen\n");
    // The empty value does two things: it removes the stored text and still sends an empty
    // caption. Without the second, "Teilen" would stay on screen.
    load("capTabSplit=\n");
    EXPECT_EQ(recorder.calls, (std::vector<Call>{{page, "Teilen"}, {page, ""}}));
    EXPECT_EQ(r.catalogue.getTranslation("capTabSplit"), QString());
}

TEST_F(ComponentKeys, ComponentsWithoutCaptionAndOtherWindowsAreLeftAlone)
{
    // Three reasons for no call: the setter declines the first name because it does not begin with
    // "cap", the second component lies inside a separate window, and the third is that window.
    load("split_base_filename=xyz\ncapLabelPass=Passwort\nsettingsForm=Einstellungen\n");
    EXPECT_TRUE(recorder.calls.empty());
    // QObject::setProperty on an undeclared name would add a dynamic property, which this list
    // would show.
    EXPECT_TRUE(edit->dynamicPropertyNames().isEmpty()) << "no property may be invented";
    // The dialog reads its texts by key itself.
    EXPECT_EQ(r.catalogue.getTranslation("capLabelPass"), "Passwort");
}

TEST_F(ComponentKeys, UpdateFormElementAppliesTheCurrentValue)
{
    load("capLabel=Zielordner\n");
    // Loading has already set the caption once; clearing leaves only the calls made by
    // updateFormElement.
    recorder.calls.clear();
    r.catalogue.updateFormElement("CAPLABEL");
    r.catalogue.updateFormElement("MsgSplitDone");
    r.catalogue.updateFormElement("capGroup");  // no value: the caption is blanked
    EXPECT_EQ(recorder.calls, (std::vector<Call>{{label, "Zielordner"}, {group, ""}}));
}

TEST_F(ComponentKeys, ACatalogueWithoutOwnerOnlyStoresTexts)
{
    // The caption hooks are still in place here, so the missing call comes from having no owner to
    // search.
    RecordingCatalogue ownerless;
    ownerless.catalogue.LoadTranslations(writeBytes(dir.filePath("o.ini"), "capLabel=x\n"));
    EXPECT_TRUE(recorder.calls.empty());
    EXPECT_EQ(ownerless.catalogue.getTranslation("capLabel"), "x");
}

TEST(SetProperty, WritesDeclaredPropertiesOnly)
{
    // With an empty caption setter even "Caption" has to take the path of declared properties.
    HookGuard noHooks({});
    Gadget gadget;
    TAppLanguages::SetProperty(&gadget, "Caption", "Neu");
    EXPECT_EQ(gadget.caption, "Neu");
    TAppLanguages::SetProperty(&gadget, "caption", "klein");
    EXPECT_EQ(gadget.caption, "klein") << "property names ignore letter case";
    TAppLanguages::SetProperty(&gadget, "Hint", "nothing");
    TAppLanguages::SetProperty(&gadget, "readOnly", "changed");
    EXPECT_TRUE(gadget.dynamicPropertyNames().isEmpty());
    EXPECT_EQ(gadget.readOnly(), "fixed");
    TAppLanguages::SetProperty(nullptr, "Caption", "x");  // nothing happens
}

TEST(SetProperty, IntegerPropertiesTakeDecimalNumbersOnly)
{
    HookGuard noHooks({});
    Gadget gadget;
    TAppLanguages::SetProperty(&gadget, "Count", "42");
    EXPECT_EQ(gadget.count, 42);
    TAppLanguages::SetProperty(&gadget, "count", "-3");
    EXPECT_EQ(gadget.count, -3);
    // Not a number, empty, a fraction, and a number beyond the 32-bit limit of 2147483647. The
    // count stays at -3, so a failed conversion is not stored as 0 either.
    for (const char* bad : {"abc", "", "4.5", "99999999999"}) {
        TAppLanguages::SetProperty(&gadget, "count", bad);
        EXPECT_EQ(gadget.count, -3) << bad;
    }
}

TEST(SetProperty, ACaptionSetterThatDeclinesFallsBackToTheProperty)
{
    bool asked = false;
    // The flag shows that the setter was asked first; its false then sends the text on to the
    // property.
    HookGuard hooks([&asked](QObject*, const QString&) {
        asked = true;
        return false;
    });
    Gadget gadget;
    TAppLanguages::SetProperty(&gadget, "Caption", "Fallback");
    EXPECT_TRUE(asked);
    EXPECT_EQ(gadget.caption, "Fallback");
}

TEST(SetProperty, OnlyTheCaptionGoesToTheCaptionSetter)
{
    int calls = 0;
    HookGuard hooks([&calls](QObject*, const QString&) {
        ++calls;
        return true;
    });
    Gadget gadget;
    TAppLanguages::SetProperty(&gadget, "Count", "5");
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(gadget.count, 5);
    TAppLanguages::SetProperty(&gadget, "Caption", "taken");
    EXPECT_EQ(calls, 1);
    // The setter answered true, so the text counts as delivered and the property of the same name
    // keeps its starting value.
    EXPECT_EQ(gadget.caption, "original");
}

}  // namespace

#include "ComponentKeysTest.moc"
