import QtQuick
import QtQuick.Window
import QtQuick.Controls
import QtQuick.Controls.Material
import Mingtu

// Wraps a page in the eye-care gate: shows the page while the gate lets it, and the rest screen
// instead while a limit holds. The page below the rest screen is not built while locked, not even
// for a frame, so nothing of it runs or plays: a page and whether it is gated arrive together
// through showPage(), and a gated page waits for the gate's first verdict.
Item {
    id: gate
    objectName: "eye-care-gate"

    // The signed-in parent account (undefined while nobody is signed in).
    property var userId
    // Whether the page shown is gated (false on the pages a parent needs, which are never
    // locked). Set with the page through showPage().
    readonly property bool gateEnabled: rules.gateEnabled

    readonly property alias controller: rules
    readonly property Item page: pageLoader.item

    signal openParent()

    EyeCareGateController {
        id: rules
        userId: gate.userId
        // Minimised or hidden: the window is away and nothing is metered.
        windowShown: gate.Window.window === null
                     || (gate.Window.visibility !== Window.Minimized && gate.Window.visibility !== Window.Hidden)
        onOpenParentRequested: gate.openParent()
    }

    Connections {
        target: Qt.application
        function onStateChanged() { rules.applicationStateChanged(Qt.application.state) }
    }

    Loader {
        id: pageLoader
        objectName: "eye-care-gate-page"
        anchors.fill: parent
    }

    Connections {
        target: rules
        function onShowsPageChanged() {
            if (!d.updating)
                gate.reload()
        }
    }

    QtObject {
        id: d
        property url source
        property var properties: ({})
        property bool updating: false
    }

    // Builds the page anew from `source` with the given initial properties (every navigation
    // replaces the page, also when the source stays the same); an empty source shows nothing.
    // `gated` says whether the gate may lock it; the page is built once, after the gate has
    // taken both.
    function showPage(source, properties, gated) {
        d.updating = true
        d.source = source
        d.properties = properties || {}
        rules.gateEnabled = gated === undefined ? true : gated
        d.updating = false
        reload()
    }

    function reload() {
        if (!rules.showsPage || d.source.toString() === "")
            pageLoader.source = ""
        else
            pageLoader.setSource(d.source, d.properties)
    }

    MtPageBackground {
        objectName: "eye-care-rest"
        anchors.fill: parent
        visible: rules.restShown

        Column {
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 480)
            spacing: 16

            Text {
                objectName: "eye-care-rest-emoji"
                anchors.horizontalCenter: parent.horizontalCenter
                text: rules.restEmoji
                // The colour face where the system has one; other faces draw it in outline.
                font.family: "Noto Color Emoji"
                font.pixelSize: 72
                // A picture to a screen reader, named by what it shows.
                Accessible.role: Accessible.Graphic
                Accessible.name: "睡觉的小脸"
            }
            MtText {
                objectName: "eye-care-rest-title"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: rules.restTitle
                textStyle: AppTheme.text.headlineLarge
            }
            MtText {
                objectName: "eye-care-rest-reason"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: rules.lockText
                textStyle: AppTheme.text.bodyLarge
            }
            Button {
                objectName: "eye-care-open-parent"
                anchors.horizontalCenter: parent.horizontalCenter
                flat: true
                text: rules.openParentLabel
                font.family: AppTheme.fontFamily
                font.pixelSize: 16
                font.weight: Font.DemiBold
                Material.foreground: AppTheme.palette.deepAccent
                Accessible.name: text
                // Space presses it as any button; Return and Enter too.
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                Accessible.onPressAction: if (enabled) clicked()
                onClicked: rules.openParent()
            }
        }
    }
}
