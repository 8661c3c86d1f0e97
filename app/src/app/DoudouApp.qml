import QtQuick
import Mingtu

// The root view: shows exactly one page, the one for the current location.
//
// Binding the router means setting `page` (the page component for the current location) and
// handling `navigationRequested` (go-navigation asked for by the page, for example by its bottom bar).
Item {
    id: root
    objectName: "doudou-app"

    // The page for the current location; null shows nothing.
    property Component page: null

    // A page asks to go to a location (path with optional query).
    signal navigationRequested(string location)

    Loader {
        id: pageLoader
        objectName: "doudou-page"
        anchors.fill: parent
        sourceComponent: root.page
    }

    Connections {
        target: pageLoader.item
        ignoreUnknownSignals: true
        function onNavigationRequested(location) {
            root.navigationRequested(location)
        }
    }
}
