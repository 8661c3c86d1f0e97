import QtQuick
import Mingtu

// The bar of the five main destinations at the bottom of the top-level pages. `currentIndex` is
// the destination of the page that shows it. Tapping another destination asks for go-navigation
// to its location through `navigationRequested`; tapping the page's own destination does nothing.
Rectangle {
    id: root
    objectName: "app-bottom-nav"

    property int currentIndex: 0
    signal navigationRequested(string location)

    // The destinations and the tap rule.
    AppBottomNavController {
        id: rules
        currentIndex: root.currentIndex
        onNavigationRequested: (location) => root.navigationRequested(location)
    }
    readonly property var destinations: rules.destinations

    color: AppTheme.theme.navigationBar.background
    implicitWidth: 390
    implicitHeight: AppTheme.theme.navigationBar.height + 4

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: AppTheme.theme.divider.thickness
        color: AppTheme.theme.divider.foreground
    }

    Row {
        anchors.fill: parent
        anchors.topMargin: 1

        Repeater {
            model: root.destinations

            delegate: Item {
                id: item
                required property int index
                required property var modelData
                readonly property bool selected: index === root.currentIndex

                objectName: "nav-item-" + index
                width: root.width / root.destinations.length
                height: parent.height
                // Reached with Tab like every other control, and pressed with Return, Enter or Space.
                activeFocusOnTab: true
                Keys.onReturnPressed: rules.activate(index)
                Keys.onEnterPressed: rules.activate(index)
                Keys.onSpacePressed: rules.activate(index)
                Accessible.role: Accessible.PageTab
                Accessible.name: modelData.label
                Accessible.selected: selected
                Accessible.focusable: true
                Accessible.onPressAction: rules.activate(index)

                Rectangle {
                    objectName: "nav-item-" + item.index + "-background"
                    anchors.centerIn: parent
                    width: Math.min(parent.width - 10, 120)
                    height: parent.height - 10
                    radius: 16
                    border.width: item.activeFocus ? 2 : 0
                    border.color: AppTheme.palette.primary
                    color: item.selected
                           ? Qt.rgba(AppTheme.palette.primary.r, AppTheme.palette.primary.g, AppTheme.palette.primary.b, 0.08)
                           : Qt.rgba(AppTheme.palette.primary.r, AppTheme.palette.primary.g, AppTheme.palette.primary.b, 0.0)
                    Behavior on color {
                        ColorAnimation { duration: 180; easing.type: Easing.OutCubic }
                    }
                }

                Column {
                    anchors.centerIn: parent
                    spacing: 2

                    Rectangle {
                        objectName: "nav-item-" + item.index + "-well"
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 48
                        height: 30
                        radius: 15
                        color: item.selected ? AppTheme.theme.navigationBar.indicator : "transparent"

                        MtGlyph {
                            objectName: "nav-item-" + item.index + "-glyph"
                            anchors.centerIn: parent
                            width: AppTheme.theme.navigationBar.iconSize
                            height: width
                            name: item.modelData.glyph
                            filled: item.selected
                            color: item.selected ? AppTheme.palette.deepAccent : AppTheme.palette.mutedText
                        }
                    }
                    Text {
                        objectName: "nav-item-" + item.index + "-label"
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: item.modelData.label
                        color: item.selected ? AppTheme.palette.deepAccent : AppTheme.palette.mutedText
                        font.family: AppTheme.fontFamily
                        font.pixelSize: AppTheme.theme.navigationBar.labelSize
                        font.weight: item.selected ? AppTheme.theme.navigationBar.selectedLabelWeight
                                                   : AppTheme.theme.navigationBar.labelWeight
                    }
                }

                MouseArea {
                    anchors.fill: parent
                    cursorShape: item.selected ? Qt.ArrowCursor : Qt.PointingHandCursor
                    onClicked: rules.activate(item.index)
                }
            }
        }
    }
}
