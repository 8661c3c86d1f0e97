import QtQuick
import QtQuick.Controls
import Mingtu

// "孩子管理": the learning profile in use, the switcher to another child (usable unless a switch
// runs) and the child's lifetime figures, reloaded after every switch. Wide windows put the
// figures beside the profile.
Item {
    id: root

    property ParentReportController controller
    property bool wide: false

    Flickable {
        id: scroller
        objectName: "parent-children-scroller"
        anchors.fill: parent
        contentWidth: width
        contentHeight: content.height + 40
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ScrollBar.vertical: ScrollBar {
            policy: scroller.contentHeight > scroller.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
        }

        Item {
            id: content
            readonly property real gap: 20
            width: Math.min(scroller.width - 2 * AppTheme.pagePadding(scroller.width).left, root.wide ? 1040 : 640)
            height: root.wide ? Math.max(profileColumn.height, detailColumn.height) : profileColumn.height + gap + detailColumn.height
            x: (scroller.width - width) / 2
            y: 20

            Column {
                id: profileColumn
                width: root.wide ? (content.width - content.gap) / 2 : content.width
                spacing: 14

                ParentSectionHeading { text: "当前学习档案" }

                MtPanel {
                    objectName: "parent-current-child"
                    width: parent.width
                    implicitHeight: 84
                    padding: 16
                    radius: 20
                    Accessible.role: Accessible.StaticText
                    Accessible.name: root.controller.currentChildName + "，正在使用此学习档案"

                    Text {
                        id: baby
                        anchors.verticalCenter: parent.verticalCenter
                        text: "👶"
                        font.family: "Noto Color Emoji"
                        font.pixelSize: 34
                        Accessible.ignored: true
                    }
                    Column {
                        anchors.left: baby.right
                        anchors.leftMargin: 14
                        anchors.right: check.left
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 2
                        MtText {
                            objectName: "parent-current-child-name"
                            width: parent.width
                            text: root.controller.currentChildName
                            textStyle: AppTheme.text.titleLarge
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            Accessible.ignored: true
                        }
                        MtText {
                            text: "正在使用此学习档案"
                            textStyle: AppTheme.text.bodyMedium
                            Accessible.ignored: true
                        }
                    }
                    MtGlyph {
                        id: check
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        width: 26
                        height: 26
                        name: "checkCircle"
                        filled: true
                        color: AppTheme.palette.primary
                    }
                }

                ParentSectionHeading { text: "切换孩子" }

                ChildAccountSwitcher {
                    width: parent.width
                    childProfiles: root.controller.children
                    currentChildId: root.controller.currentChildId
                    enabled: !root.controller.switchingChild
                    onChildSelected: childId => root.controller.selectChild(childId)
                }

                MtText {
                    objectName: "parent-child-error"
                    visible: text !== ""
                    width: parent.width
                    text: root.controller.childError
                    color: AppTheme.theme.colorScheme.error
                }
            }

            Column {
                id: detailColumn
                x: root.wide ? profileColumn.width + content.gap : 0
                y: root.wide ? 0 : profileColumn.height + content.gap
                width: root.wide ? (content.width - content.gap) / 2 : content.width
                spacing: 14

                ParentSectionHeading { text: "学习详情" }

                BusyIndicator {
                    objectName: "parent-detail-loading"
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: root.controller.statsLoading || root.controller.switchingChild
                    running: visible
                    Accessible.name: "加载中"
                }

                Column {
                    objectName: "parent-detail-error"
                    visible: !root.controller.statsLoading && !root.controller.switchingChild
                             && root.controller.statsError !== ""
                    width: parent.width
                    spacing: 10
                    MtText {
                        objectName: "parent-detail-error-text"
                        width: parent.width
                        text: root.controller.statsError
                        color: AppTheme.palette.secondaryText
                    }
                    MtOutlinedButton {
                        objectName: "parent-detail-retry"
                        text: "重试"
                        onClicked: root.controller.reload()
                    }
                }

                MtPanel {
                    objectName: "parent-detail-card"
                    visible: !root.controller.statsLoading && !root.controller.switchingChild
                             && root.controller.statsError === ""
                    width: parent.width
                    implicitHeight: rows.implicitHeight + topPadding + bottomPadding
                    padding: 8
                    radius: 20

                    Column {
                        id: rows
                        width: parent.width

                        Repeater {
                            model: root.controller.detailRows
                            delegate: Item {
                                id: detailRow
                                required property int index
                                required property var modelData
                                objectName: "parent-detail-" + modelData.key
                                width: rows.width
                                height: 56
                                Accessible.role: Accessible.StaticText
                                Accessible.name: modelData.title + " " + modelData.value

                                Rectangle {
                                    visible: detailRow.index > 0
                                    anchors.left: parent.left
                                    anchors.right: parent.right
                                    anchors.leftMargin: 12
                                    anchors.rightMargin: 12
                                    height: AppTheme.theme.divider.thickness
                                    color: AppTheme.theme.divider.foreground
                                }
                                MtGlyph {
                                    id: rowGlyph
                                    x: 12
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 22
                                    height: 22
                                    name: detailRow.modelData.glyph
                                    color: AppTheme.palette.primary
                                }
                                Text {
                                    anchors.left: rowGlyph.right
                                    anchors.leftMargin: 12
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: detailRow.modelData.title
                                    color: AppTheme.palette.ink
                                    font.family: AppTheme.fontFamily
                                    font.pixelSize: 15
                                }
                                Text {
                                    objectName: detailRow.objectName + "-value"
                                    anchors.right: parent.right
                                    anchors.rightMargin: 12
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: detailRow.modelData.value
                                    color: AppTheme.palette.ink
                                    font.family: AppTheme.fontFamily
                                    font.pixelSize: 15
                                    font.weight: Font.Bold
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
