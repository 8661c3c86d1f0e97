import QtQuick
import QtQuick.Templates as T
import Mingtu

// A row of choice chips, one per child of the account, wrapped over as many lines as needed.
// The current child's chip is tinted and bordered in the primary colour; tapping another chip
// (only while the switcher is enabled) reports that child's id through `childSelected`.
Item {
    id: root
    objectName: "child-account-switcher"

    // The account's children: objects with "id" (number), "name" (text, optional) and more.
    property var childProfiles: []
    // The current child's id; null or undefined for none.
    property var currentChildId: null

    signal childSelected(var childId)

    readonly property int count: childProfiles ? childProfiles.length : 0

    implicitWidth: 320
    implicitHeight: count === 0 ? emptyText.implicitHeight : chips.implicitHeight

    MtText {
        id: emptyText
        objectName: "child-switcher-empty"
        visible: root.count === 0
        width: parent.width
        text: "暂无孩子档案，请先添加孩子"
        textStyle: AppTheme.text.bodyMedium
    }

    Flow {
        id: chips
        visible: root.count > 0
        width: parent.width
        spacing: 10

        Repeater {
            model: root.childProfiles

            delegate: T.AbstractButton {
                id: chip
                required property var modelData
                readonly property bool selected: ChildProfile.isCurrent(modelData, root.currentChildId)
                readonly property string childName: ChildProfile.displayName(modelData)
                readonly property var chipStyle: AppTheme.theme.chip

                objectName: "child-" + modelData.id
                implicitHeight: 40
                implicitWidth: contentItem.implicitWidth + leftPadding + rightPadding
                leftPadding: chipStyle.horizontalPadding + 2
                rightPadding: chipStyle.horizontalPadding + 6
                topPadding: chipStyle.verticalPadding
                bottomPadding: chipStyle.verticalPadding
                focusPolicy: Qt.StrongFocus
                // Return, Enter and a screen reader press it as Space does.
                Keys.onReturnPressed: event => { clicked(); event.accepted = true }
                Keys.onEnterPressed: event => { clicked(); event.accepted = true }
                Accessible.onPressAction: clicked()
                checkable: false
                checked: selected
                Accessible.role: Accessible.RadioButton
                Accessible.name: childName
                Accessible.checked: selected

                onClicked: {
                    if (root.enabled && !chip.selected)
                        root.childSelected(chip.modelData.id)
                }

                background: Rectangle {
                    objectName: chip.objectName + "-background"
                    radius: chip.chipStyle.radius
                    color: chip.selected
                           ? Qt.rgba(AppTheme.palette.primary.r, AppTheme.palette.primary.g, AppTheme.palette.primary.b, 0.12)
                           : chip.down ? AppTheme.palette.lightTrack : AppTheme.palette.surface
                    border.width: chip.selected ? 1.5 : chip.chipStyle.borderWidth
                    border.color: chip.selected || chip.visualFocus ? AppTheme.palette.primary : chip.chipStyle.borderColor
                    opacity: root.enabled || chip.selected ? 1 : 0.6
                }

                contentItem: Row {
                    spacing: 6

                    MtGlyph {
                        objectName: chip.objectName + "-glyph"
                        anchors.verticalCenter: parent.verticalCenter
                        width: 20
                        height: 20
                        name: chip.selected ? "checkCircle" : "face"
                        filled: chip.selected
                        color: chip.selected ? AppTheme.palette.primary : AppTheme.palette.secondaryText
                    }
                    Text {
                        objectName: chip.objectName + "-label"
                        anchors.verticalCenter: parent.verticalCenter
                        text: chip.childName
                        color: chip.selected ? AppTheme.palette.deepAccent : AppTheme.palette.ink
                        font.family: AppTheme.fontFamily
                        font.pixelSize: 15
                        font.weight: chip.selected ? Font.Bold : Font.Medium
                    }
                }
            }
        }
    }
}
